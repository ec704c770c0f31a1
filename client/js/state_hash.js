// The checksum each client reports after every applied move; the server compares the two reports,
// so it must cover everything that could drift apart and be identical across browsers.

const FNV_OFFSET_BASIS = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

/** The game state as text: equal states give equal texts, and any difference shows. */
export function canonicalText(game) {
  return [
    `${game.columns}x${game.rows}`,
    game.cells.join(''),
    `turn ${game.turn}`,
    `moves ${game.moveCount}`,
    `winner ${game.winner}`,
    `draw ${game.draw ? 1 : 0}`,
  ].join('|');
}

/** 32-bit FNV-1a of a text's UTF-16 code units, as eight lower-case hexadecimal digits. */
export function fnv1a(text) {
  let hash = FNV_OFFSET_BASIS;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

/** The checksum of a game state. */
export function hashGame(game) {
  return fnv1a(canonicalText(game));
}
