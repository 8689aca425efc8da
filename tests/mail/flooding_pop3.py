"""A one-connection POP3 server of the tests that floods its client, for answers no real server
gives on demand. Usage: flooding_pop3.py SCRIPT.json. The script gives: "port_file" (the chosen port
is written there), "log" (every command received, and CLOSED), "uidl_count" (the messages, fewer
than ten million; UIDL lists message n as "000000n u000000n"), "endless_bytes" (TOP and RETR
answer one line without end: that many bytes, then the connection closes), "list_size" (the size
LIST n gives), "message" (what TOP and RETR send otherwise), "endless_greeting" (the greeting
starts with these bytes and never ends) and "greeting" (the greeting line, "+OK flooding" unless
given)."""
from one_connection import LineReader, accept_one, serve


def main():
    script, conn, log = accept_one()
    count = script.get("uidl_count", 1)
    reader = LineReader(conn)

    def send(data):
        conn.sendall(data if isinstance(data, bytes) else data.encode() + b"\r\n")


    # "endless_greeting": the greeting's first bytes, then a line that never ends (until the client leaves).
    if "endless_greeting" in script:
        send(script["endless_greeting"].encode())
        block = b"x" * 65536
        while True:
            try:
                send(block)
            except OSError:
                log.write("CLOSED\n")
                return
    send(script.get("greeting", "+OK flooding"))
    def answer(line):
        words = line.split(" ")
        verb = words[0].upper()
        if verb in ("USER", "PASS", "NOOP", "DELE"):
            send("+OK")
        elif verb == "STAT":
            send("+OK %d %d" % (count, count * 100))
        elif verb == "UIDL" and len(words) > 1:
            send("+OK %s u%07d" % (words[1], int(words[1])))
        elif verb == "UIDL":
            send("+OK")
            # Lines of a fixed width, made a hundred thousand at a time from one template.
            template = "".join("@@%05d u@@%05d\r\n" % (i, i) for i in range(100000)).encode()
            width = 18
            for chunk in range(count // 100000 + 1):
                first, last = max(1, chunk * 100000), min(count, chunk * 100000 + 99999)
                if first > last:
                    break
                block = template.replace(b"@@", b"%02d" % chunk)
                send(block[(first - chunk * 100000) * width : (last - chunk * 100000 + 1) * width])
            send(".")
        elif verb == "LIST" and len(words) > 1:
            send("+OK %s %d" % (words[1], script.get("list_size", 100)))
        elif verb in ("TOP", "RETR"):
            send("+OK")
            left = script.get("endless_bytes", 0)
            if left:
                block = b"x" * 65536
                while left > 0:
                    send(block[: min(left, len(block))])
                    left -= len(block)
                return True
            send(script.get("message", "Subject: test\r\n\r\nbody").encode() + b"\r\n.\r\n")
        elif verb == "QUIT":
            send("+OK bye")
            return True
        else:
            send("-ERR not here")
        return False

    serve(conn, log, reader, answer)


if __name__ == "__main__":
    main()
