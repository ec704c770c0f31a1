// A thin wrapper over the browser's WebSocket. Once the page closes a connection itself (to go
// back to the lobby on a fresh one), that connection's late events must not reach the new session.

/** Opens the game socket; handlers: onOpen(), onMessage(text), onClose(). Returns {send, close}. */
export function openGameConnection(url, { onOpen, onMessage, onClose }) {
  const socket = new WebSocket(url);
  let abandoned = false;

  socket.addEventListener('open', () => {
    if (!abandoned) onOpen();
  });
  socket.addEventListener('message', (event) => {
    if (!abandoned && typeof event.data === 'string') onMessage(event.data);
  });
  socket.addEventListener('close', () => {
    if (!abandoned) onClose();
  });

  return {
    send(text) {
      if (!abandoned && socket.readyState === WebSocket.OPEN) socket.send(text);
    },
    close() {
      abandoned = true;
      socket.close();
    },
  };
}
