import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { createGame } from '../../client/js/game.js';
import { ClientSession, LobbyNotice, Phase } from '../../client/js/session.js';
import { hashGame } from '../../client/js/state_hash.js';

function inLobby(rooms = []) {
  const session = new ClientSession();
  assert.deepEqual(session.connected(), ['rooms']);
  session.receive(`2 rooms ${rooms.map((room) => `${room} `).join('')}`);
  return session;
}

// Two sessions that went through create and join of room 1, ready to play.
function startMatch(level, seed) {
  const creator = inLobby();
  assert.deepEqual(creator.createRoom(level), [`create ${level}`]);
  creator.receive('1 room 1');
  creator.receive('2 rooms 1 ');
  const joiner = inLobby([1]);
  assert.deepEqual(joiner.joinRoom(1), ['join 1']);
  creator.receive(`1 init ${level} ${seed}`);
  joiner.receive(`2 init ${level} ${seed}`);
  return [creator, joiner];
}

// Stands in for the server's relay: tags a player's text and delivers it to both, in order.
function relay(players, from, text) {
  return players.map((session) => session.receive(`${from} ${text}`));
}

// The sender's click, then the relay of what the click sent; returns each side's reply texts.
function clickAndRelay(players, from, column) {
  const sent = players[from - 1].drop(column);
  assert.deepEqual(sent, [`drop ${column}`], `player ${from} column ${column}`);
  return relay(players, from, sent[0]);
}

// Player 1 stacks column 0, player 2 column 6: player 1 wins with the seventh move.
const VERTICAL_WIN_FOR_PLAYER_1 = [0, 6, 0, 6, 0, 6, 0];

function playOut(players, columns) {
  columns.forEach((column, index) => clickAndRelay(players, (index % 2) + 1, column));
}

describe('lobby', () => {
  test('a new connection asks for the room list and shows its updates', () => {
    const session = new ClientSession();
    assert.equal(session.phase, Phase.connecting);
    assert.deepEqual(session.connected(), ['rooms']);
    assert.equal(session.phase, Phase.lobby);
    session.receive('2 rooms 3 5 ');
    assert.deepEqual(session.rooms, [3, 5]);
    session.receive('2 rooms ');
    assert.deepEqual(session.rooms, []);
  });

  test('creating a room leads to the waiting room', () => {
    const session = inLobby([2]);
    assert.deepEqual(session.createRoom(3), ['create 3']);
    assert.deepEqual(session.createRoom(3), [], 'a second request while one is pending');
    assert.deepEqual(session.joinRoom(2), [], 'a join while a creation is pending');
    session.receive('1 room 4');
    assert.equal(session.phase, Phase.waiting);
    assert.equal(session.room, 4);
    session.receive('2 rooms 2 4 ');
    assert.equal(session.phase, Phase.waiting);
  });

  test('a refused creation shows the full notice and allows another try', () => {
    const session = inLobby();
    session.createRoom(1);
    session.receive('1 full');
    assert.equal(session.phase, Phase.lobby);
    assert.equal(session.notice, LobbyNotice.full);
    assert.deepEqual(session.createRoom(1), ['create 1']);
    assert.equal(session.notice, null);
  });

  test('only listed rooms can be joined, one at a time', () => {
    const session = inLobby([3, 6]);
    assert.deepEqual(session.joinRoom(4), []);
    assert.deepEqual(session.joinRoom(3), ['join 3']);
    assert.deepEqual(session.joinRoom(6), []);
    assert.deepEqual(session.createRoom(1), []);
  });

  test('a room that leaves the list before the join lands is reported as gone', () => {
    const session = inLobby([3, 6]);
    session.joinRoom(3);
    session.receive('2 rooms 3 6 7 ');
    assert.equal(session.joiningRoom, 3);
    session.receive('2 rooms 6 7 ');
    assert.equal(session.joiningRoom, null);
    assert.equal(session.notice, LobbyNotice.roomGone);
    assert.deepEqual(session.joinRoom(6), ['join 6']);
  });

  test('messages that do not fit the current phase change nothing', () => {
    const cases = {
      'init in the lobby without a join': [inLobby([1]), '2 init 1 5'],
      'room number without a creation': [inLobby(), '1 room 9'],
      'full without a creation': [inLobby(), '1 full'],
      'relayed move in the lobby': [inLobby(), '1 drop 3'],
      'fail in the lobby': [inLobby(), '1 fail 2'],
      'gameover in the lobby': [inLobby(), '2 gameover'],
      'unknown text': [inLobby(), 'hello'],
    };
    for (const [name, [session, text]] of Object.entries(cases)) {
      const before = JSON.stringify(session);
      assert.deepEqual(session.receive(text), [], name);
      assert.equal(JSON.stringify(session), before, name);
    }
  });

  test('a waiting creator takes only the player 1 init', () => {
    const session = inLobby();
    session.createRoom(1);
    session.receive('1 room 1');
    session.receive('2 init 1 5');
    assert.equal(session.phase, Phase.waiting);
    session.receive('1 init 1 5');
    assert.equal(session.phase, Phase.playing);
    assert.equal(session.me, 1);
  });
});

describe('match', () => {
  test('both players start from the level and seed of their init', () => {
    const [creator, joiner] = startMatch(2, -123456);
    for (const [session, player] of [
      [creator, 1],
      [joiner, 2],
    ]) {
      assert.equal(session.phase, Phase.playing);
      assert.equal(session.me, player);
      assert.equal(session.room, 1);
      assert.deepEqual(session.game, createGame(2, -123456));
    }
  });

  test('an own move changes the board only when the server relays it', () => {
    const players = startMatch(1, 7);
    const [creator] = players;
    const before = creator.game;
    assert.deepEqual(creator.drop(3), ['drop 3']);
    assert.equal(creator.game, before);
    assert.deepEqual(creator.drop(4), [], 'a second click before the relay');
    assert.equal(creator.canDrop(4), false);
    relay(players, 1, 'drop 3');
    assert.equal(creator.game.moveCount, 1);
    assert.equal(creator.game.turn, 2);
  });

  test('clicks out of turn, into a full column or off the board send nothing', () => {
    const players = startMatch(1, 7);
    const [creator, joiner] = players;
    assert.deepEqual(joiner.drop(0), [], 'out of turn');
    assert.deepEqual(creator.drop(7), [], 'off the board');
    playOut(players, [0, 0, 0, 0, 0, 0]);
    assert.deepEqual(creator.drop(0), [], 'full column');
  });

  test('every applied move is reported with its number and the shared state hash', () => {
    const players = startMatch(3, 424242);
    const replies = clickAndRelay(players, 1, 2);
    const expected = `check 1 ${hashGame(players[0].game)}`;
    assert.deepEqual(replies, [[expected], [expected]]);
    assert.match(expected, /^check 1 [0-9a-f]{8}$/);
    const second = clickAndRelay(players, 2, 5);
    assert.equal(second[0][0], second[1][0]);
    assert.match(second[0][0], /^check 2 /);
  });

  test('an out-of-turn or illegal relayed move is ignored alike by both and not reported', () => {
    const players = startMatch(1, 3);
    const cases = [
      [2, 'drop 1', 'player 2 before player 1'],
      [1, 'drop 7', 'off the board'],
      [1, 'drop -1', 'not a move'],
      [1, 'hello', 'chat text'],
    ];
    for (const [from, text, name] of cases) {
      assert.deepEqual(relay(players, from, text), [[], []], name);
      assert.equal(players[0].game.moveCount, 0, name);
      assert.equal(players[1].game.moveCount, 0, name);
    }
    clickAndRelay(players, 1, 1);
    assert.deepEqual(relay(players, 1, 'drop 1'), [[], []], 'player 1 twice in a row');
    assert.equal(players[0].game.moveCount, 1);
  });

  test('a game played to a win ends on both sides with the same state', () => {
    const players = startMatch(1, 11);
    playOut(players, VERTICAL_WIN_FOR_PLAYER_1);
    for (const session of players) {
      assert.equal(session.phase, Phase.finished);
      assert.equal(session.game.winner, 1);
      assert.equal(session.canDrop(1), false);
    }
    assert.equal(hashGame(players[0].game), hashGame(players[1].game));
    assert.deepEqual(relay(players, 2, 'drop 6'), [[], []], 'moves after the end');
  });

  test('rooms updates during a match are ignored', () => {
    const [creator] = startMatch(1, 1);
    creator.receive('2 rooms 5 ');
    assert.equal(creator.phase, Phase.playing);
    assert.deepEqual(creator.rooms, []);
  });

  test('a fail notice marks the match as out of sync, once per move number', () => {
    const [creator] = startMatch(1, 1);
    creator.receive('2 fail 3');
    creator.receive('1 fail 3');
    creator.receive('1 fail 5');
    assert.deepEqual(creator.failedMoves, [3, 5]);
    assert.equal(creator.phase, Phase.playing);
  });

  test('the opponent leaving ends the match and blocks further moves', () => {
    const [creator] = startMatch(1, 1);
    creator.receive('2 gameover');
    assert.equal(creator.phase, Phase.finished);
    assert.equal(creator.opponentLeft, true);
    assert.equal(creator.canDrop(0), false);
    assert.deepEqual(creator.drop(0), []);
  });

  test('the opponent leaving after the end keeps the result', () => {
    const players = startMatch(1, 11);
    playOut(players, VERTICAL_WIN_FOR_PLAYER_1);
    players[1].receive('2 gameover');
    assert.equal(players[1].opponentLeft, true);
    assert.equal(players[1].game.winner, 1);
  });

  test('a lost connection ends every phase', () => {
    for (const session of [new ClientSession(), inLobby(), startMatch(1, 1)[0]]) {
      session.connectionLost();
      assert.equal(session.phase, Phase.disconnected);
      assert.deepEqual(session.receive('1 drop 0'), []);
    }
  });
});
