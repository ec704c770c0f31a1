// One connection's view of the game: lobby, waiting room and the lockstep match. It turns server
// texts and player actions into the texts to send back, and touches neither the page nor the
// socket, so the whole client logic runs the same in a browser and under test.
import { applyMove, createGame, isLegalMove, isOver } from './game.js';
import {
  checkCommand,
  createCommand,
  joinCommand,
  moveText,
  parseMoveText,
  parseServerMessage,
  roomsCommand,
} from './protocol.js';
import { hashGame } from './state_hash.js';

/** The screens a session moves through. */
export const Phase = Object.freeze({
  connecting: 'connecting',
  lobby: 'lobby',
  waiting: 'waiting',
  playing: 'playing',
  finished: 'finished',
  disconnected: 'disconnected',
});

/** Notices shown in the lobby after a refused request. */
export const LobbyNotice = Object.freeze({
  full: 'full',
  roomGone: 'roomGone',
});

/** State of one connection to the game server; every action returns the texts to send. */
export class ClientSession {
  phase = Phase.connecting;
  rooms = [];
  notice = null;
  creating = false;
  joiningRoom = null;
  room = null;
  me = 0;
  game = null;
  awaitingOwnMove = false;
  failedMoves = [];
  opponentLeft = false;

  /** The socket is open: ask for the lobby. */
  connected() {
    if (this.phase !== Phase.connecting) return [];
    this.phase = Phase.lobby;
    return [roomsCommand()];
  }

  /** The socket is gone; nothing more can be sent or received. */
  connectionLost() {
    this.phase = Phase.disconnected;
    return [];
  }

  /** Creates a room for `level` unless a request is already pending. */
  createRoom(level) {
    if (!this.#lobbyIdle()) return [];
    this.creating = true;
    this.notice = null;
    return [createCommand(level)];
  }

  /** Joins a listed open room unless a request is already pending. */
  joinRoom(room) {
    if (!this.#lobbyIdle() || !this.rooms.includes(room)) return [];
    this.joiningRoom = room;
    this.notice = null;
    return [joinCommand(room)];
  }

  /** True when a click on `column` would send a move. */
  canDrop(column) {
    return (
      this.phase === Phase.playing &&
      !this.awaitingOwnMove &&
      !this.opponentLeft &&
      isLegalMove(this.game, this.me, column)
    );
  }

  /** Sends a move; the board changes only when the server relays it back. */
  drop(column) {
    if (!this.canDrop(column)) return [];
    this.awaitingOwnMove = true;
    return [moveText(column)];
  }

  /** Handles one text frame from the server. */
  receive(text) {
    const message = parseServerMessage(text);
    switch (message.type) {
      case 'roomList':
        return this.#onRoomList(message.rooms);
      case 'roomCreated':
        return this.#onRoomCreated(message.room);
      case 'full':
        return this.#onFull();
      case 'init':
        return this.#onInit(message);
      case 'relay':
        return this.#onRelay(message.player, message.text);
      case 'fail':
        return this.#onFail(message.moveNumber);
      case 'gameOver':
        return this.#onGameOver();
      default:
        return [];
    }
  }

  #lobbyIdle() {
    return this.phase === Phase.lobby && !this.creating && this.joiningRoom === null;
  }

  #inMatch() {
    return this.phase === Phase.playing || this.phase === Phase.finished;
  }

  // A creator stays subscribed to the list while it plays, so updates outside the lobby are noise.
  #onRoomList(rooms) {
    if (this.phase !== Phase.lobby) return [];
    this.rooms = rooms;
    if (this.joiningRoom !== null && !rooms.includes(this.joiningRoom)) {
      this.joiningRoom = null;
      this.notice = LobbyNotice.roomGone;
    }
    return [];
  }

  #onRoomCreated(room) {
    if (this.phase !== Phase.lobby || !this.creating) return [];
    this.creating = false;
    this.room = room;
    this.phase = Phase.waiting;
    return [];
  }

  #onFull() {
    if (this.phase !== Phase.lobby || !this.creating) return [];
    this.creating = false;
    this.notice = LobbyNotice.full;
    return [];
  }

  #onInit({ player, level, seed }) {
    const asCreator = this.phase === Phase.waiting && player === 1;
    const asJoiner = this.phase === Phase.lobby && this.joiningRoom !== null && player === 2;
    if (!asCreator && !asJoiner) return [];
    if (asJoiner) this.room = this.joiningRoom;
    this.joiningRoom = null;
    this.me = player;
    this.game = createGame(level, seed);
    this.phase = Phase.playing;
    return [];
  }

  // Moves are applied in relay order, own moves included, so both boards see the same sequence;
  // a move that is not legal at that point is dropped by both clients alike and not reported.
  #onRelay(player, text) {
    if (!this.#inMatch()) return [];
    const column = parseMoveText(text);
    if (column === null) return [];
    if (player === this.me) this.awaitingOwnMove = false;
    const next = applyMove(this.game, player, column);
    if (next === null) return [];
    this.game = next;
    if (isOver(next)) this.phase = Phase.finished;
    return [checkCommand(next.moveCount, hashGame(next))];
  }

  #onFail(moveNumber) {
    if (!this.#inMatch()) return [];
    if (!this.failedMoves.includes(moveNumber)) this.failedMoves.push(moveNumber);
    return [];
  }

  #onGameOver() {
    if (!this.#inMatch()) return [];
    this.opponentLeft = true;
    this.phase = Phase.finished;
    return [];
  }
}
