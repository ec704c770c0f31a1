"""Plays a whole game through the real program with the independent `websockets` client library.

Usage: game_interop.py ZENTROLUX_SERVER_BINARY
Starts the program on a port of the system's choosing in a scratch directory; exits non-zero on the
first unexpected message. Every step is bounded in time.
"""

import asyncio
import re
import sys
import tempfile

import websockets

STEP_TIMEOUT = 10


async def start_program(binary, workdir):
    process = await asyncio.create_subprocess_exec(
        binary, ".", "0", cwd=workdir, stdout=asyncio.subprocess.PIPE)
    banner = await asyncio.wait_for(process.stdout.readline(), STEP_TIMEOUT)
    port = re.search(rb"listening on port (\d+)", banner)
    assert port, f"unexpected banner {banner!r}"
    return process, int(port.group(1))


async def expect(player, expected):
    message = await asyncio.wait_for(player.recv(), STEP_TIMEOUT)
    if isinstance(expected, re.Pattern):
        match = expected.fullmatch(message)
        assert match, f"{message!r} does not match {expected.pattern!r}"
        return match
    assert message == expected, f"expected {expected!r}, got {message!r}"
    return message


async def play(uri):
    connect = dict(ping_interval=None, open_timeout=STEP_TIMEOUT, close_timeout=STEP_TIMEOUT)
    async with websockets.connect(uri, **connect) as one, \
            websockets.connect(uri + "/", **connect) as two:
        await one.send("rooms")
        await expect(one, "2 rooms ")
        await one.send("create 2")
        await expect(one, "1 room 1")
        await expect(one, "2 rooms 1 ")

        await two.send("rooms")
        await expect(two, "2 rooms 1 ")
        await two.send("join 1")
        seed = (await expect(one, re.compile(r"1 init 2 (-?\d+)"))).group(1)
        await expect(two, f"2 init 2 {seed}")
        await expect(one, "2 rooms ")

        # Each move waits for its relay, so the server sees them in this order.
        for number, (sender, tag) in enumerate([(one, "1"), (two, "2")] * 3):
            move = f"move {number} " + "x" * (number * 50)
            await sender.send(move)
            for player in (one, two):
                await expect(player, f"{tag} {move}")
            await sender.send(f"check {number} state{number}")
        await two.send(f"check 0 drifted")
        for player in (one, two):
            await expect(player, "2 fail 0")

        pong = await two.ping(b"still there")
        await asyncio.wait_for(pong, STEP_TIMEOUT)
        await two.close(1000, "done")
        assert two.close_code == 1000, f"close answered with {two.close_code}"
        await expect(one, "2 gameover")


async def main(binary):
    with tempfile.TemporaryDirectory() as workdir:
        process, port = await start_program(binary, workdir)
        try:
            await play(f"ws://127.0.0.1:{port}/zentrolux_server")
        finally:
            process.kill()
            await process.wait()
        with open(f"{workdir}/zentrolux_server_output.txt", encoding="utf-8") as log:
            text = log.read()
        assert "Checksum failure.  Room: 1, Message number 0, Checksums drifted and state0" in text, text
    print("game played to its end with the websockets client")


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
