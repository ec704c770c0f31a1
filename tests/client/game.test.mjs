import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  EMPTY,
  STONE,
  applyMove,
  cellIndex,
  createGame,
  isLegalMove,
  isOver,
  landingRow,
  levelRules,
} from '../../client/js/game.js';

// Builds a position from rows drawn top to bottom: '.' empty, '1'/'2' pieces, '#' stone.
function position(picture, turn) {
  const rows = picture.trim().split('\n').map((row) => row.trim());
  const cellOf = { '.': EMPTY, 1: 1, 2: 2, '#': STONE };
  const cells = rows.flatMap((row) => [...row].map((symbol) => cellOf[symbol]));
  const game = createGame(1, 0);
  return { ...game, columns: rows[0].length, rows: rows.length, cells, turn };
}

function countOf(game, value) {
  return game.cells.filter((cell) => cell === value).length;
}

function playAlternately(game, columns) {
  for (const column of columns) {
    const next = applyMove(game, game.turn, column);
    assert.ok(next, `move in column ${column} at move ${game.moveCount + 1} must be legal`);
    game = next;
  }
  return game;
}

describe('createGame', () => {
  test('each level has its board size and stone count', () => {
    const cases = [
      { level: 1, columns: 7, rows: 6, stones: 0 },
      { level: 2, columns: 7, rows: 6, stones: 4 },
      { level: 3, columns: 8, rows: 7, stones: 8 },
    ];
    for (const { level, columns, rows, stones } of cases) {
      const game = createGame(level, 1234);
      assert.deepEqual(
        [game.level, game.columns, game.rows, game.cells.length, countOf(game, STONE)],
        [level, columns, rows, columns * rows, stones],
        `level ${level}`,
      );
      assert.equal(game.turn, 1);
      assert.equal(game.moveCount, 0);
      assert.equal(isOver(game), false);
    }
  });

  test('levels outside the known ones are clamped alike on every client', () => {
    const cases = [
      [0, 1],
      [-7, 1],
      [4, 3],
      [2147483647, 3],
    ];
    for (const [level, clamped] of cases) {
      assert.equal(createGame(level, 9).level, clamped, `level ${level}`);
      assert.equal(levelRules(level), levelRules(clamped));
    }
  });

  test('the seed alone decides where the stones lie', () => {
    const stonesOf = (seed) => createGame(3, seed).cells.join('');
    assert.equal(stonesOf(1718000000), stonesOf(1718000000));
    const layouts = new Set([1, 2, 3, 4, 5, -6].map(stonesOf));
    assert.ok(layouts.size >= 5, `only ${layouts.size} layouts for six seeds`);
  });

  test('stones rest on the floor, at most two per column', () => {
    for (let seed = 0; seed < 200; seed++) {
      const game = createGame(3, seed);
      for (let column = 0; column < game.columns; column++) {
        const stack = [];
        for (let row = game.rows - 1; row >= 0; row--) {
          stack.push(game.cells[cellIndex(game, row, column)]);
        }
        const stones = stack.filter((cell) => cell === STONE).length;
        assert.ok(stones <= 2, `seed ${seed} column ${column}: ${stones} stones`);
        assert.ok(stack.slice(0, stones).every((cell) => cell === STONE), `seed ${seed}`);
      }
    }
  });
});

describe('moves', () => {
  test('a piece falls onto the floor, a stone or another piece', () => {
    const game = position(
      `
      ...
      ...
      .1.
      .#2
      `,
      1,
    );
    assert.deepEqual([0, 1, 2].map((column) => landingRow(game, column)), [3, 1, 2]);
    const next = applyMove(game, 1, 1);
    assert.equal(next.cells[cellIndex(game, 1, 1)], 1);
    assert.deepEqual(next.lastMove, { row: 1, column: 1 });
  });

  test('players alternate, starting with player 1', () => {
    const start = createGame(1, 0);
    assert.equal(isLegalMove(start, 2, 0), false);
    assert.equal(applyMove(start, 2, 0), null);
    const afterOne = applyMove(start, 1, 0);
    assert.equal(afterOne.turn, 2);
    assert.equal(applyMove(afterOne, 1, 1), null);
    assert.equal(applyMove(afterOne, 2, 1).turn, 1);
  });

  test('moves outside the board or into a full column are refused', () => {
    const full = position(
      `
      1..
      2..
      `,
      1,
    );
    for (const column of [0, -1, 3, 1.5, NaN, undefined]) {
      assert.equal(isLegalMove(full, 1, column), false, `column ${column}`);
      assert.equal(applyMove(full, 1, column), null, `column ${column}`);
    }
    assert.equal(isLegalMove(full, 1, 2), true);
  });

  test('a refused move leaves the game untouched', () => {
    const game = playAlternately(createGame(2, 77), [0, 1]);
    const before = JSON.stringify(game);
    applyMove(game, 2, 3);
    applyMove(game, 1, 99);
    assert.equal(JSON.stringify(game), before);
    assert.ok(Object.isFrozen(game) && Object.isFrozen(game.cells));
  });
});

describe('end of game', () => {
  test('four in a row wins in every direction', () => {
    const cases = {
      horizontal: {
        picture: `
          .......
          .......
          .111...
          .222...
          `,
        player: 2,
        column: 0,
        line: [[3, 0], [3, 1], [3, 2], [3, 3]],
      },
      vertical: {
        picture: `
          ...
          .1.
          .1.
          21.
          `,
        player: 1,
        column: 1,
        line: [[0, 1], [1, 1], [2, 1], [3, 1]],
      },
      'diagonal rising to the right': {
        picture: `
          .....
          ..11.
          .112.
          1222.
          `,
        player: 1,
        column: 3,
        line: [[0, 3], [1, 2], [2, 1], [3, 0]],
      },
      'diagonal falling to the right, completed in the middle': {
        picture: `
          2....
          1....
          212..
          #1122
          `,
        player: 2,
        column: 1,
        line: [[0, 0], [1, 1], [2, 2], [3, 3]],
      },
    };
    for (const [name, { picture, player, column, line }] of Object.entries(cases)) {
      const game = position(picture, player);
      const won = applyMove(game, player, column);
      assert.ok(won, name);
      assert.equal(won.winner, player, name);
      assert.equal(isOver(won), true, name);
      const expected = line.map(([row, col]) => cellIndex(game, row, col)).sort((a, b) => a - b);
      assert.deepEqual([...won.winningCells], expected, name);
      assert.equal(isLegalMove(won, won.turn, 4), false, `${name}: play goes on after the win`);
    }
  });

  test('three pieces, or three and a stone, do not win', () => {
    const cases = {
      'three in a row': `
        ....
        .11.
        `,
      'a stone closes the line': `
        ....
        #11.
        `,
      'an opponent piece splits the line': `
        .....
        112..
        `,
    };
    for (const [name, picture] of Object.entries(cases)) {
      const game = position(picture, 1);
      const next = applyMove(game, 1, 3);
      assert.equal(next.winner, 0, name);
      assert.equal(isOver(next), false, name);
    }
  });

  test('a full board without a line is a draw', () => {
    const moves = [0, 0, 3, 4, 2, 1, 6, 6, 1, 4, 1, 4, 4, 2, 5, 5, 1, 0, 5, 6, 5];
    moves.push(5, 0, 6, 4, 2, 6, 6, 3, 1, 3, 3, 0, 1, 3, 2, 0, 3, 2, 5, 4, 2);
    const almost = playAlternately(createGame(1, 0), moves.slice(0, -1));
    assert.equal(isOver(almost), false);
    const drawn = playAlternately(almost, moves.slice(-1));
    assert.equal(drawn.draw, true);
    assert.equal(drawn.winner, 0);
    assert.equal(countOf(drawn, EMPTY), 0);
    assert.equal(isOver(drawn), true);
  });

  test('a win that fills the board is a win, not a draw', () => {
    const game = position(
      `
      .111
      2221
      1122
      2211
      `,
      1,
    );
    const won = applyMove(game, 1, 0);
    assert.equal(countOf(won, EMPTY), 0);
    assert.equal(won.winner, 1);
    assert.equal(won.draw, false);
  });
});
