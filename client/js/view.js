// Renders a session into the page. Text from the network only ever reaches the page through
// textContent or dataset, never as markup.
import { EMPTY, LEVEL_COUNT, STONE, cellIndex, isOver, levelRules } from './game.js';
import { LobbyNotice, Phase } from './session.js';

const STATUS_TEXT = {
  [Phase.connecting]: 'Connecting…',
  [Phase.lobby]: 'In the lobby',
  [Phase.waiting]: 'Waiting for an opponent',
  [Phase.playing]: 'Playing',
  [Phase.finished]: 'Game over',
  [Phase.disconnected]: 'Disconnected',
};

const SECTION_OF_PHASE = {
  [Phase.lobby]: 'lobby',
  [Phase.waiting]: 'waiting',
  [Phase.playing]: 'game',
  [Phase.finished]: 'game',
  [Phase.disconnected]: 'disconnected',
};

const SECTIONS = ['lobby', 'waiting', 'game', 'disconnected'];

const PLAYER_COLOUR = { 1: 'red', 2: 'yellow' };

function levelDetails(level) {
  const { columns, rows, stones } = levelRules(level);
  return [`${columns} × ${rows}`, stones === 0 ? 'no stones' : `${stones} stones`];
}

function element(document, tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function cellState(value) {
  if (value === EMPTY) return 'empty';
  if (value === STONE) return 'stone';
  return `p${value}`;
}

/** Builds the page's controls once and returns {render(session)}. */
export function createView(document, { onCreate, onJoin, onDrop, onBackToLobby }) {
  const byId = (id) => document.getElementById(id);
  let selectedLevel = 1;

  const levelButtons = [];
  for (let level = 1; level <= LEVEL_COUNT; level++) {
    const button = element(document, 'button', 'level');
    button.type = 'button';
    button.setAttribute('role', 'radio');
    button.dataset.level = String(level);
    button.append(
      element(document, 'span', 'level-name', `Level ${level}`),
      ...levelDetails(level).map((detail) => element(document, 'span', 'level-detail', detail)),
    );
    button.addEventListener('click', () => {
      selectedLevel = level;
      renderLevels();
    });
    levelButtons.push(button);
  }
  byId('levels').append(...levelButtons);

  function renderLevels() {
    levelButtons.forEach((button, index) => {
      button.setAttribute('aria-checked', String(index + 1 === selectedLevel));
    });
  }

  byId('create').addEventListener('click', () => onCreate(selectedLevel));
  byId('room-list').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-room]');
    if (button) onJoin(Number(button.dataset.room));
  });
  byId('board').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-column]');
    if (button) onDrop(Number(button.dataset.column));
  });
  for (const id of ['leave-waiting', 'back-to-lobby', 'reconnect']) {
    byId(id).addEventListener('click', onBackToLobby);
  }

  function showText(id, text) {
    const node = byId(id);
    node.hidden = !text;
    node.textContent = text ?? '';
  }

  function lobbyNoticeText(session) {
    if (session.joiningRoom !== null) return `Joining room ${session.joiningRoom}…`;
    if (session.notice === LobbyNotice.full) {
      return 'All 12 rooms are in use. Join an open room or try again later.';
    }
    if (session.notice === LobbyNotice.roomGone) return 'That room is no longer open.';
    return null;
  }

  function renderLobby(session) {
    const busy = session.creating || session.joiningRoom !== null;
    const create = byId('create');
    create.disabled = busy;
    create.textContent = session.creating ? 'Creating…' : 'Create room';
    showText('lobby-notice', lobbyNoticeText(session));
    byId('lobby-notice').classList.toggle('warning', session.joiningRoom === null);
    byId('no-rooms').hidden = session.rooms.length > 0;
    byId('room-list').replaceChildren(
      ...session.rooms.map((room) => {
        const button = element(document, 'button', 'join', `Join room ${room}`);
        button.type = 'button';
        button.dataset.room = String(room);
        button.disabled = busy;
        const item = element(document, 'li');
        item.append(button);
        return item;
      }),
    );
  }

  function buildBoard(game) {
    const board = byId('board');
    board.style.setProperty('--columns', String(game.columns));
    board.style.setProperty('--rows', String(game.rows));
    board.dataset.size = `${game.columns}x${game.rows}`;
    const columns = [];
    for (let column = 0; column < game.columns; column++) {
      const button = element(document, 'button', 'column');
      button.type = 'button';
      button.dataset.column = String(column);
      button.setAttribute('aria-label', `Column ${column + 1}`);
      for (let row = 0; row < game.rows; row++) {
        const cell = element(document, 'span', 'cell');
        cell.dataset.row = String(row);
        button.append(cell);
      }
      columns.push(button);
    }
    board.replaceChildren(...columns);
  }

  function renderBoard(session) {
    const { game } = session;
    const board = byId('board');
    if (board.dataset.size !== `${game.columns}x${game.rows}`) buildBoard(game);
    const winning = new Set(game.winningCells);
    const last = game.lastMove && cellIndex(game, game.lastMove.row, game.lastMove.column);
    for (const button of board.children) {
      const column = Number(button.dataset.column);
      button.disabled = !session.canDrop(column);
      for (const cell of button.children) {
        const index = cellIndex(game, Number(cell.dataset.row), column);
        const state = cellState(game.cells[index]);
        cell.dataset.state = state;
        cell.className = `cell ${state}`;
        cell.classList.toggle('win', winning.has(index));
        cell.classList.toggle('last', index === last);
      }
    }
  }

  function turnText(session) {
    if (session.phase !== Phase.playing) return null;
    if (session.game.turn !== session.me) return "Opponent's turn";
    return session.awaitingOwnMove ? 'Sending your move…' : 'Your turn';
  }

  function resultText(session) {
    const { game } = session;
    if (!isOver(game)) return null;
    if (game.draw) return 'Draw: the board is full.';
    return game.winner === session.me ? 'You win!' : 'You lose.';
  }

  function renderGame(session) {
    const { game, me } = session;
    byId('game-room').textContent = String(session.room);
    byId('game-level').textContent = String(game.level);
    byId('game-seed').textContent = String(game.seed);
    byId('you-are').textContent = `You are player ${me} (${PLAYER_COLOUR[me]})`;
    byId('you-are').dataset.player = String(me);
    const turn = byId('turn');
    showText('turn', turnText(session));
    turn.dataset.whose = session.game.turn === me ? 'you' : 'opponent';
    const failed = session.failedMoves;
    showText(
      'desync-banner',
      failed.length > 0 ? `Out of sync with your opponent since move ${failed[0]}.` : null,
    );
    byId('left-banner').hidden = !session.opponentLeft;
    renderBoard(session);
    showText('result', resultText(session));
    byId('back-to-lobby').hidden = session.phase !== Phase.finished;
  }

  function render(session) {
    byId('app').dataset.phase = session.phase;
    byId('status').textContent = STATUS_TEXT[session.phase];
    const visible = SECTION_OF_PHASE[session.phase];
    for (const id of SECTIONS) byId(id).hidden = id !== visible;
    if (visible === 'lobby') renderLobby(session);
    if (visible === 'waiting') byId('waiting-room').textContent = String(session.room);
    if (visible === 'game') renderGame(session);
  }

  renderLevels();
  return { render };
}
