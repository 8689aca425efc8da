#!/usr/bin/env bash
# The test run's POP3 server: dovecot (Debian's dovecot-pop3d) with a throwaway configuration in a
# folder of the run (see below), never the machine's: plain POP3 with STLS and POP3 over implicit TLS on
# free ports of 127.0.0.1, a certificate of the run's throwaway CA (scripts/lib/test-ca.sh), one
# user with a random password, and its Maildir (new messages are files dropped into
# Maildir/new). A second instance over the same users and mail speaks plain POP3 without STLS (TLS
# is a setting of the whole instance, not of a listener). Adds the ORVIX_TEST_POP3_* settings to
# $ORVIX_PEERS_DIR/peers.env. A server that does not come up fails the run with its log.
set -euo pipefail
: "${ORVIX_PEERS_DIR:?ORVIX_PEERS_DIR must name the peers folder of this run}"
here=$(cd "$(dirname "$0")" && pwd)
# As root, dovecot reads the logins as its own user "dovecot" and the mail as "nobody", who cannot
# enter $ORVIX_PEERS_DIR (mode 0700, it holds the other peers' secrets): the server then lives in
# a folder of its own that others may pass through (0711) but not list, and its login file
# belongs to "dovecot" alone. $ORVIX_PEERS_DIR/pop3.root names that folder.
root_file=$ORVIX_PEERS_DIR/pop3.root
if [ -f "$root_file" ]; then dir=$(cat "$root_file"); else dir=$ORVIX_PEERS_DIR/pop3; fi
# shellcheck source=scripts/lib/test-ca.sh
. "$here/../lib/test-ca.sh"

case "${1:-}" in
start)
    if [ "$(id -u)" -eq 0 ]; then
        dir=$(mktemp -d /tmp/orvix-pop3.XXXXXX)
        chmod 711 "$dir"
        echo "$dir" > "$root_file"
    else
        rm -rf "$dir"
        mkdir -p "$dir"
    fi
    # "orvix" is the shared mailbox; box1..box7 are for tests that must own a whole mailbox (they
    # count, delete or answer every message in it).
    for user in orvix box1 box2 box3 box4 box5 box6 box7; do
        mkdir -p "$dir/home/$user/Maildir"/{new,cur,tmp}
    done
    mkdir -p "$dir/run" "$dir/state"
    make_ca "$ORVIX_PEERS_DIR/ca"
    issue_cert "$ORVIX_PEERS_DIR/ca" "$dir/server"
    chmod 600 "$dir/server.key"
    # Dovecot never reads mail as root: as root the Maildir belongs to "nobody" instead.
    mail_uid=$(id -u); mail_gid=$(id -g)
    if [ "$mail_uid" -eq 0 ]; then
        mail_uid=$(id -u nobody); mail_gid=$(id -g nobody)
        chown -R "$mail_uid:$mail_gid" "$dir/home"
    fi
    password=$(openssl rand -hex 12)
    for user in orvix box1 box2 box3 box4 box5 box6 box7; do printf '%s:{PLAIN}%s\n' "$user" "$password"; done > "$dir/passwd"
    chmod 600 "$dir/passwd"
    internal_users=""
    if [ "$(id -u)" -eq 0 ]; then
        chown dovecot "$dir/passwd"
    else
        # Not root: every dovecot process runs as the user who runs the tests.
        internal_users="default_login_user = $(id -un)
default_internal_user = $(id -un)"
    fi
    pop3=$(free_port); pop3s=$(free_port); pop3plain=$(free_port)
    # common NAME: the settings both instances share, with NAME's own run, state and log folders.
    common() {
        cat <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $dir/run$1
state_dir = $dir/state$1
log_path = $dir/dovecot$1.log
disable_plaintext_auth = no
auth_mechanisms = plain login
first_valid_uid = $mail_uid
$internal_users
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = static
  args = uid=$mail_uid gid=$mail_gid home=$dir/home/%u
}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
# Sessions move the messages they see from new/ to cur/; on a busy machine the scan of a session
# that follows closely could miss a message in flight and give it a new UID (a new UIDL). The tests
# only read the mail, so the files stay where they were delivered.
pop3_no_flag_updates = yes
service anvil {
  chroot =
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 0
  }
}
CONF
    }
    { common ""; cat <<CONF; } > "$dir/dovecot.conf"
ssl = yes
ssl_cert = <$dir/server.pem
ssl_key = <$dir/server.key
service pop3-login {
  inet_listener pop3 {
    port = $pop3
  }
  inet_listener pop3s {
    port = $pop3s
    ssl = yes
  }
}
CONF
    { common "-plain"; cat <<CONF; } > "$dir/dovecot-plain.conf"
ssl = no
service pop3-login {
  inet_listener pop3 {
    port = $pop3plain
  }
  inet_listener pop3s {
    port = 0
  }
}
CONF
    mkdir -p "$dir/run-plain" "$dir/state-plain"
    for conf in dovecot dovecot-plain; do
        if ! dovecot -c "$dir/$conf.conf" >"$dir/start.log" 2>&1; then
            echo "The POP3 peer did not start; its log:" >&2
            cat "$dir/start.log" "$dir/$conf.log" >&2 2>/dev/null || true
            exit 1
        fi
    done
    for _ in $(seq 1 200); do
        (echo > "/dev/tcp/127.0.0.1/$pop3") 2>/dev/null && (echo > "/dev/tcp/127.0.0.1/$pop3s") 2>/dev/null &&
            (echo > "/dev/tcp/127.0.0.1/$pop3plain") 2>/dev/null && break
        sleep 0.05
    done
    for port in "$pop3" "$pop3plain"; do
        if ! (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "The POP3 peer does not answer; its logs:" >&2
            cat "$dir/dovecot.log" "$dir/dovecot-plain.log" >&2 2>/dev/null || true
            exit 1
        fi
    done
    cat >> "$ORVIX_PEERS_DIR/peers.env" <<ENV
ORVIX_TEST_POP3_HOST=127.0.0.1
ORVIX_TEST_POP3_PORT=$pop3
ORVIX_TEST_POP3S_PORT=$pop3s
ORVIX_TEST_POP3_NOTLS_PORT=$pop3plain
ORVIX_TEST_POP3_USER=orvix
ORVIX_TEST_POP3_PASSWORD=$password
ORVIX_TEST_POP3_CA=$ORVIX_PEERS_DIR/ca/ca.pem
ORVIX_TEST_POP3_MAILDIR=$dir/home/orvix/Maildir
ORVIX_TEST_POP3_HOMES=$dir/home
ENV
    ;;
stop)
    for instance in "" -plain; do
        if [ -f "$dir/dovecot$instance.conf" ] && [ -f "$dir/run$instance/master.pid" ]; then
            doveadm -c "$dir/dovecot$instance.conf" stop 2>/dev/null ||
                kill "$(cat "$dir/run$instance/master.pid")" 2>/dev/null || true
        fi
    done
    if [ -f "$root_file" ]; then
        for _ in $(seq 1 100); do [ -f "$dir/run/master.pid" ] || [ -f "$dir/run-plain/master.pid" ] || break; sleep 0.05; done
        rm -rf "$dir" "$root_file"
    fi
    ;;
*) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
