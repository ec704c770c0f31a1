// The game server's text protocol. The server tags relayed text with the sender's player number
// ("1 " or "2 "), the same way it starts its own messages, so a parsed message only says what the
// text looks like; the session decides from its phase whether to believe it.

/** Path of the game's WebSocket endpoint on the server that served the page. */
export const GAME_PATH = '/zentrolux_server';

const INT32_MIN = -0x80000000;
const INT32_MAX = 0x7fffffff;

/** A decimal signed 32-bit integer written without leading zeros, or null. */
export function parseInt32(word) {
  if (!/^-?(0|[1-9][0-9]*)$/.test(word)) return null;
  const value = Number(word);
  return value >= INT32_MIN && value <= INT32_MAX && !Object.is(value, -0) ? value : null;
}

function parseRoomList(list) {
  const rooms = [];
  for (const word of list.split(' ')) {
    const room = parseInt32(word);
    if (room !== null && room > 0) rooms.push(room);
  }
  return rooms;
}

const PLAYER_MESSAGE = /^([12]) ([\s\S]*)$/;
const ROOM_CREATED = /^room ([0-9]+)$/;
const INIT = /^init (\S+) (\S+)$/;
const FAIL = /^fail (\S+)$/;

// Reads the forms the server itself sends after the player digit; null when the text is not one.
function parseServerForm(player, rest) {
  if (player === 2 && (rest === 'rooms' || rest.startsWith('rooms '))) {
    return { type: 'roomList', rooms: parseRoomList(rest.slice('rooms'.length)) };
  }
  if (player === 2 && rest === 'gameover') return { type: 'gameOver' };
  if (player === 1 && rest === 'full') return { type: 'full' };
  const created = player === 1 && ROOM_CREATED.exec(rest);
  if (created) {
    const room = parseInt32(created[1]);
    return room !== null && room > 0 ? { type: 'roomCreated', room } : null;
  }
  const init = INIT.exec(rest);
  if (init) {
    const level = parseInt32(init[1]);
    const seed = parseInt32(init[2]);
    return level !== null && seed !== null ? { type: 'init', player, level, seed } : null;
  }
  const fail = FAIL.exec(rest);
  if (fail) {
    const moveNumber = parseInt32(fail[1]);
    return moveNumber !== null ? { type: 'fail', player, moveNumber } : null;
  }
  return null;
}

/**
 * Parses one text frame from the server into one of: roomList {rooms}, roomCreated {room}, full,
 * init {player, level, seed}, fail {player, moveNumber}, gameOver, relay {player, text} or
 * unknown {text}.
 */
export function parseServerMessage(text) {
  const tagged = PLAYER_MESSAGE.exec(text);
  if (!tagged) return { type: 'unknown', text };
  const player = Number(tagged[1]);
  const rest = tagged[2];
  return parseServerForm(player, rest) ?? { type: 'relay', player, text: rest };
}

/** Asks for the room list and for every later update of it. */
export function roomsCommand() {
  return 'rooms';
}

/** Creates a room for a level, with the sender as player 1. */
export function createCommand(level) {
  return `create ${level}`;
}

/** Joins an open room as player 2. */
export function joinCommand(room) {
  return `join ${room}`;
}

/** Reports the checksum of the game state after a numbered move. */
export function checkCommand(moveNumber, hash) {
  return `check ${moveNumber} ${hash}`;
}

/** The relayed text of a move: a piece dropped into a column. */
export function moveText(column) {
  return `drop ${column}`;
}

/** The column of a relayed move text, or null when the text is no move. */
export function parseMoveText(text) {
  const match = /^drop (0|[1-9][0-9]{0,2})$/.exec(text);
  return match ? Number(match[1]) : null;
}

/** The WebSocket address of the game endpoint for a page location. */
export function gameSocketUrl(location) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}${GAME_PATH}`;
}
