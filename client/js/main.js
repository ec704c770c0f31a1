// Entry point: joins the session logic, the socket and the page.
import { openGameConnection } from './connection.js';
import { gameSocketUrl } from './protocol.js';
import { ClientSession } from './session.js';
import { createView } from './view.js';

let session = null;
let connection = null;

function dispatch(action) {
  for (const text of action(session)) connection.send(text);
  view.render(session);
}

// The server keeps a finished room until one of its connections goes, so a new game needs a new
// connection rather than new commands on the old one.
function connect() {
  connection?.close();
  session = new ClientSession();
  connection = openGameConnection(gameSocketUrl(window.location), {
    onOpen: () => dispatch((s) => s.connected()),
    onMessage: (text) => dispatch((s) => s.receive(text)),
    onClose: () => dispatch((s) => s.connectionLost()),
  });
  view.render(session);
}

const view = createView(document, {
  onCreate: (level) => dispatch((s) => s.createRoom(level)),
  onJoin: (room) => dispatch((s) => s.joinRoom(room)),
  onDrop: (column) => dispatch((s) => s.drop(column)),
  onBackToLobby: connect,
});

connect();
