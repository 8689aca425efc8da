"""A one-connection SMTP server of the tests that answers from a script, for dialogues a real
server will not produce on demand (a refused second recipient, a refused data phase, no AUTH).
Usage: scripted_smtp.py SCRIPT.json. The script gives: "port_file" (the chosen port is written
there), "log" (every line received, and the events DATA-STARTED, TERMINATOR and CLOSED),
"greeting", "ehlo" (the reply lines), and replies by command: "AUTH", "MAIL", "RCPT" (a list, one
per RCPT in turn), "DATA", "END" (after the terminator), "QUIT". "slow_data": read the data phase
in small pieces with pauses, so a client is still sending when the test acts. "stall_after_data":
never answer the terminator (a server that hangs once it has the message)."""
import time

from one_connection import LineReader, accept_one, serve


def main():
    script, conn, log = accept_one()
    rcpt = list(script.get("RCPT", []))
    reader = LineReader(conn)
    read_line = reader.line

    def send(text):
        conn.sendall(text.encode() + b"\r\n")


    send(script.get("greeting", "220 scripted ESMTP"))
    def answer(line):
        verb = line.split(" ")[0].upper()
        if verb in ("EHLO", "HELO"):
            send("\r\n".join(script.get("ehlo", ["250 scripted"])))
        elif verb == "AUTH":
            send(script.get("AUTH", "235 2.7.0 Accepted"))
        elif verb == "MAIL":
            send(script.get("MAIL", "250 OK"))
        elif verb == "RCPT":
            send(rcpt.pop(0) if rcpt else "250 OK")
        elif verb == "DATA":
            reply = script.get("DATA", "354 Go ahead")
            send(reply)
            if not reply.startswith("354"):
                return False
            log.write("DATA-STARTED\n")
            while True:
                if script.get("slow_data"):
                    time.sleep(0.05)
                    chunk = conn.recv(4096)
                    if not chunk:
                        raise ConnectionError
                    reader.buffered += chunk
                    while b"\n" in reader.buffered:
                        data_line, _, reader.buffered = reader.buffered.partition(b"\n")
                        if data_line.rstrip(b"\r") == b".":
                            break
                    else:
                        continue
                    break
                data_line = read_line()
                if data_line is None:
                    raise ConnectionError
                if data_line == ".":
                    break
                log.write("D:" + data_line + "\n")
            log.write("TERMINATOR\n")
            if script.get("stall_after_data"):
                while conn.recv(65536):
                    pass
                raise ConnectionError
            send(script.get("END", "250 OK queued"))
        elif verb == "QUIT":
            send(script.get("QUIT", "221 Bye"))
            return True
        else:
            send("502 Not implemented")
        return False

    serve(conn, log, reader, answer)


if __name__ == "__main__":
    main()
