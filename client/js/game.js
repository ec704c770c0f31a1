// The rules of the game both clients run in lockstep: a Connect-Four board whose level sets its
// size and how many neutral stones the seed drops in before play. Every function here is pure and
// deterministic, so two clients that apply the same moves reach the same state.
import { createRng } from './prng.js';

export const EMPTY = 0;
export const STONE = 3;
export const LINE_LENGTH = 4;

// At most two stones per column, so every column keeps room for a vertical line of four.
const MAX_STONES_PER_COLUMN = 2;

const LEVELS = Object.freeze([
  Object.freeze({ columns: 7, rows: 6, stones: 0 }),
  Object.freeze({ columns: 7, rows: 6, stones: 4 }),
  Object.freeze({ columns: 8, rows: 7, stones: 8 }),
]);

export const LEVEL_COUNT = LEVELS.length;

// Levels come from whoever created the room; both clients clamp them the same way.
function clampLevel(level) {
  return Math.min(Math.max(Math.trunc(level), 1), LEVEL_COUNT);
}

/** The board size and stone count that a level plays with; levels outside 1..3 are clamped. */
export function levelRules(level) {
  return LEVELS[clampLevel(level) - 1];
}

/** Returns the other player's number. */
export function opponentOf(player) {
  return player === 1 ? 2 : 1;
}

/** Index of a cell in `cells`; row 0 is the top row. */
export function cellIndex(game, row, column) {
  return row * game.columns + column;
}

function placeStones(cells, rules, seed) {
  const rng = createRng(seed);
  const stonesIn = new Array(rules.columns).fill(0);
  for (let placed = 0; placed < rules.stones; placed++) {
    const open = [];
    for (let column = 0; column < rules.columns; column++) {
      if (stonesIn[column] < MAX_STONES_PER_COLUMN) open.push(column);
    }
    const column = open[rng.nextInt(open.length)];
    const row = rules.rows - 1 - stonesIn[column];
    cells[row * rules.columns + column] = STONE;
    stonesIn[column]++;
  }
}

/** A new game for a level and seed; player 1 moves first. */
export function createGame(level, seed) {
  const rules = levelRules(level);
  const cells = new Array(rules.columns * rules.rows).fill(EMPTY);
  placeStones(cells, rules, seed);
  return Object.freeze({
    level: clampLevel(level),
    seed,
    columns: rules.columns,
    rows: rules.rows,
    cells: Object.freeze(cells),
    turn: 1,
    moveCount: 0,
    lastMove: null,
    winner: 0,
    winningCells: Object.freeze([]),
    draw: false,
  });
}

/** True once the game has a winner or is drawn. */
export function isOver(game) {
  return game.winner !== 0 || game.draw;
}

/** Row where a piece dropped into `column` comes to rest, or -1 if the column is full or absent. */
export function landingRow(game, column) {
  if (!Number.isInteger(column) || column < 0 || column >= game.columns) return -1;
  for (let row = game.rows - 1; row >= 0; row--) {
    if (game.cells[cellIndex(game, row, column)] === EMPTY) return row;
  }
  return -1;
}

/** True when `player` may drop a piece into `column` now. */
export function isLegalMove(game, player, column) {
  return !isOver(game) && player === game.turn && landingRow(game, column) >= 0;
}

const DIRECTIONS = [
  [0, 1],
  [1, 0],
  [1, 1],
  [1, -1],
];

function ownedBy(game, cells, row, column, player) {
  return (
    row >= 0 &&
    row < game.rows &&
    column >= 0 &&
    column < game.columns &&
    cells[cellIndex(game, row, column)] === player
  );
}

// The longest run through the new piece, as cell indices, or an empty list if shorter than four.
function winningLine(game, cells, row, column, player) {
  for (const [rowStep, columnStep] of DIRECTIONS) {
    const line = [cellIndex(game, row, column)];
    for (const sign of [1, -1]) {
      let r = row + sign * rowStep;
      let c = column + sign * columnStep;
      while (ownedBy(game, cells, r, c, player)) {
        line.push(cellIndex(game, r, c));
        r += sign * rowStep;
        c += sign * columnStep;
      }
    }
    if (line.length >= LINE_LENGTH) return line.sort((a, b) => a - b);
  }
  return [];
}

function boardFull(game, cells) {
  for (let column = 0; column < game.columns; column++) {
    if (cells[cellIndex(game, 0, column)] === EMPTY) return false;
  }
  return true;
}

/** The game after `player` drops into `column`, or null when that move is not legal now. */
export function applyMove(game, player, column) {
  if (!isLegalMove(game, player, column)) return null;
  const row = landingRow(game, column);
  const cells = game.cells.slice();
  cells[cellIndex(game, row, column)] = player;
  const line = winningLine(game, cells, row, column, player);
  const winner = line.length > 0 ? player : 0;
  return Object.freeze({
    ...game,
    cells: Object.freeze(cells),
    turn: opponentOf(player),
    moveCount: game.moveCount + 1,
    lastMove: Object.freeze({ row, column }),
    winner,
    winningCells: Object.freeze(line),
    draw: winner === 0 && boardFull(game, cells),
  });
}
