import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  checkCommand,
  createCommand,
  gameSocketUrl,
  joinCommand,
  moveText,
  parseInt32,
  parseMoveText,
  parseServerMessage,
  roomsCommand,
} from '../../client/js/protocol.js';

describe('parseServerMessage', () => {
  test('reads every form the server sends', () => {
    const cases = [
      ['2 rooms ', { type: 'roomList', rooms: [] }],
      ['2 rooms 3 5 ', { type: 'roomList', rooms: [3, 5] }],
      ['2 rooms 12 ', { type: 'roomList', rooms: [12] }],
      ['1 room 7', { type: 'roomCreated', room: 7 }],
      ['1 full', { type: 'full' }],
      ['1 init 3 1718000000', { type: 'init', player: 1, level: 3, seed: 1718000000 }],
      ['2 init 3 1718000000', { type: 'init', player: 2, level: 3, seed: 1718000000 }],
      ['1 init -2 -2147483648', { type: 'init', player: 1, level: -2, seed: -2147483648 }],
      ['1 fail 4', { type: 'fail', player: 1, moveNumber: 4 }],
      ['2 fail 12', { type: 'fail', player: 2, moveNumber: 12 }],
      ['2 gameover', { type: 'gameOver' }],
      ['1 drop 3', { type: 'relay', player: 1, text: 'drop 3' }],
      ['2 drop 0', { type: 'relay', player: 2, text: 'drop 0' }],
    ];
    for (const [text, expected] of cases) {
      assert.deepEqual(parseServerMessage(text), expected, JSON.stringify(text));
    }
  });

  test('tolerates a room list that lacks its last blank or has stray words', () => {
    assert.deepEqual(parseServerMessage('2 rooms 4').rooms, [4]);
    assert.deepEqual(parseServerMessage('2 rooms').rooms, []);
    assert.deepEqual(parseServerMessage('2 rooms 1  x 0 -3 9 ').rooms, [1, 9]);
  });

  test('text that only looks like a server form is relayed text', () => {
    const cases = [
      ['1 rooms 3 ', 1, 'rooms 3 '],
      ['2 room 4', 2, 'room 4'],
      ['2 full', 2, 'full'],
      ['1 gameover', 1, 'gameover'],
      ['1 init 3', 1, 'init 3'],
      ['1 init 3 x', 1, 'init 3 x'],
      ['2 init 1 99999999999', 2, 'init 1 99999999999'],
      ['1 fail', 1, 'fail'],
      ['2 fail 007', 2, 'fail 007'],
      ['1 ', 1, ''],
      ['2 <img src=x onerror=alert(1)>', 2, '<img src=x onerror=alert(1)>'],
      ['1 two\nlines', 1, 'two\nlines'],
    ];
    for (const [text, player, relayed] of cases) {
      assert.deepEqual(
        parseServerMessage(text),
        { type: 'relay', player, text: relayed },
        JSON.stringify(text),
      );
    }
  });

  test('text without a player tag is unknown', () => {
    for (const text of ['', '1', '3 drop 1', 'rooms', ' 1 full', '1full']) {
      assert.deepEqual(parseServerMessage(text), { type: 'unknown', text }, JSON.stringify(text));
    }
  });
});

describe('numbers', () => {
  test('parseInt32 takes plain signed 32-bit decimals only', () => {
    const cases = [
      ['0', 0],
      ['42', 42],
      ['-17', -17],
      ['2147483647', 2147483647],
      ['-2147483648', -2147483648],
      ['2147483648', null],
      ['-2147483649', null],
      ['-0', null],
      ['07', null],
      ['+7', null],
      ['1e3', null],
      [' 7', null],
      ['', null],
    ];
    for (const [word, expected] of cases) assert.equal(parseInt32(word), expected, word);
  });
});

describe('commands', () => {
  test('are the texts the server expects', () => {
    assert.equal(roomsCommand(), 'rooms');
    assert.equal(createCommand(2), 'create 2');
    assert.equal(joinCommand(11), 'join 11');
    assert.equal(checkCommand(5, '0a1b2c3d'), 'check 5 0a1b2c3d');
  });

  test('a move survives the round trip through its text', () => {
    for (const column of [0, 6, 7, 123]) assert.equal(parseMoveText(moveText(column)), column);
  });

  test('only exact move texts are moves', () => {
    for (const text of ['drop', 'drop ', 'drop -1', 'drop 01', 'drop 1 ', 'drop 1x', 'Drop 1',
      'drop 1000', ' drop 1', 'drop 1.5']) {
      assert.equal(parseMoveText(text), null, JSON.stringify(text));
    }
  });

  test('the socket address follows the page host and scheme', () => {
    const cases = [
      [{ protocol: 'http:', host: '192.168.1.7:8080' }, 'ws://192.168.1.7:8080/zentrolux_server'],
      [{ protocol: 'http:', host: '[::1]:9000' }, 'ws://[::1]:9000/zentrolux_server'],
      [{ protocol: 'https:', host: 'game.example' }, 'wss://game.example/zentrolux_server'],
    ];
    for (const [location, url] of cases) assert.equal(gameSocketUrl(location), url);
  });
});
