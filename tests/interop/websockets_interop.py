"""Talks to the WebSocket echo server with the independent `websockets` client library.

Usage: websockets_interop.py ECHO_SERVER_BINARY
Exits non-zero on the first mismatch; every step is bounded in time.
"""

import asyncio
import sys

import websockets

STEP_TIMEOUT = 10


async def read_line(process):
    line = await asyncio.wait_for(process.stdout.readline(), STEP_TIMEOUT)
    return line.decode().rstrip("\n")


async def exchange(uri):
    async with websockets.connect(uri, max_size=None, ping_interval=None,
                                  open_timeout=STEP_TIMEOUT,
                                  close_timeout=STEP_TIMEOUT) as websocket:
        for size in (0, 125, 126, 65535, 65536, 1_000_000):
            text = "".join(chr(ord("a") + (i * 7 + size) % 26) for i in range(size))
            await websocket.send(text)
            echoed = await asyncio.wait_for(websocket.recv(), STEP_TIMEOUT)
            assert echoed == text, f"text of {size} characters came back changed"

        data = bytes(range(256)) * 300
        await websocket.send(data)
        echoed = await asyncio.wait_for(websocket.recv(), STEP_TIMEOUT)
        assert echoed == data, "binary message came back changed"

        await websocket.send(["frag", "mented ", "text"])
        echoed = await asyncio.wait_for(websocket.recv(), STEP_TIMEOUT)
        assert echoed == "fragmented text", f"fragments came back as {echoed!r}"

        pong = await websocket.ping(b"probe")
        await asyncio.wait_for(pong, STEP_TIMEOUT)

        await websocket.close(code=1000, reason="done")
        assert websocket.close_code == 1000, f"close code {websocket.close_code}"
        assert websocket.close_reason == "done", f"close reason {websocket.close_reason!r}"


async def main(binary):
    process = await asyncio.create_subprocess_exec(binary, stdout=asyncio.subprocess.PIPE)
    try:
        port_line = await read_line(process)
        assert port_line.startswith("port "), f"unexpected first line {port_line!r}"
        await exchange(f"ws://127.0.0.1:{port_line.split()[1]}/echo")
        server_saw = await read_line(process)
        assert server_saw == "close 1000 done", f"server reported {server_saw!r}"
    finally:
        if process.returncode is None:
            process.terminate()
        status = await asyncio.wait_for(process.wait(), STEP_TIMEOUT)
    assert status == 0, f"echo server exited with {status}"
    print("websockets interop: all exchanges passed")


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
