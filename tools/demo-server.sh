#!/usr/bin/env bash
# Local streaming server for the tests and the demo: Icecast 2.4 on loopback
# carrying the ten channel mounts, each fed by its own ezstream loop and
# closed to listeners without valid subscriber credentials.
set -euo pipefail
# Nothing it writes (configs with passwords, the users file, logs) is for
# other users; Icecast and ezstream inherit this too.
umask 077

SELF="$(readlink -f "${BASH_SOURCE[0]}")"
HERE="$(dirname "$SELF")"
# shellcheck source=demo-server/channels.sh
. "$HERE/demo-server/channels.sh"

DEFAULT_PORT=8000
DEFAULT_LOGIN='bar/7'
DEFAULT_PASSWORD='demo@pass'
ADMIN_USER=admin
START_TIMEOUT=30
# The server's own account when run as root: whoever shares a user may read
# its passwords and signal its processes.
SERVER_USER=quorvane-demo
# In a folder start made itself, which may then be removed with the server.
MADE_MARK=.made-by-demo-server

usage() {
    cat <<EOF
Usage:
  $0 start [--port P] [--dir D] [--login L] [--password-stdin] [--watch-pid PID]
        [--audio-cache C] [--relays N] [--full-relay K] [--tls]
  $0 stop --dir D [--remove-made]
  $0 stop-relay --dir D K                 (K: 1 or 2)
  $0 start-relay --dir D K
  $0 adduser --dir D --login L            (password: first line of stdin)
  $0 deluser --dir D --login L
  $0 freeport

Passwords are never taken on the command line, where every local user can
read them: --password-stdin and adduser read one line from standard input.

start    Runs Icecast on 127.0.0.1:P (default $DEFAULT_PORT) with the ten channel
         mounts, all state (config, logs, pid files, audio) kept in D (default:
         a fresh temporary directory). Returns once every mount has a live
         source, printing KEY=VALUE lines (value up to the end of the line):
           PORT DIR LOGIN PASSWORD ACCESS_LOG ERROR_LOG ADMIN_USER
           ADMIN_PASSWORD URL_BASE MOUNTS
         The subscriber L/W (default login '$DEFAULT_LOGIN', password
         '$DEFAULT_PASSWORD') may listen to every mount. Subscribers added
         earlier in the same D are kept. With --watch-pid the server stops
         by itself within a second or two once process PID has gone. The
         channel audio is made once per cache directory C (default
         \$XDG_CACHE_HOME/quorvane-demo-audio when XDG_CACHE_HOME is set,
         otherwise none: made anew in D) and copied into D. C and D must
         be folders of ours (or, for D, of the server's user) that no one
         else may write to, and not symbolic links.
         With --relays N (0 to 2, default 0) N more Icecasts on
         127.0.0.2:P and 127.0.0.3:P relay every mount of the first and
         take the same subscribers (the same users file); they log in to
         it as a subscriber of their own. Further lines then name them:
           RELAYS RELAY_<K>_HOST RELAY_<K>_URL_BASE HOSTS (all hosts, by ';')
         With --tls the server speaks https alone on P (its sources and
         admin too), with a certificate made for 127.0.0.1 at the first
         start in D and kept there; clients trust it by the file TLS_CA
         (a further line). Not with relays.
         With --full-relay K relay K relays as the others do but has room
         for no listener: every one is turned away with "max listeners
         reached", as a full server turns it away. It asks for no login,
         having nobody to let in (Icecast answers a full mount that asks
         for one with 401, as it answers a wrong password).
         Exit status: 0 ready, 3 port already in use, 1 other failure.
stop     Stops Icecast, its relays and every source client started for D,
         leftovers included. Succeeds when nothing is running.
stop-relay / start-relay
         Stops relay K of a server started in D / starts it again, returning
         once it relays every mount.
adduser  Adds a subscriber valid on every mount (through the admin API).
deluser  Removes a subscriber.
freeport Prints a TCP port that is free on loopback.

Listening, e.g. with the default subscriber:
  curl -u '$DEFAULT_LOGIN:$DEFAULT_PASSWORD' http://127.0.0.1:P/pub1.ogg -o pub1.ogg
  cvlc 'http://bar%2F7:demo%40pass@127.0.0.1:P/pub1.ogg'   (user information
  in the address: "/" and "@" escaped)
Icecast writes a listener's ACCESS_LOG line, with the login, when the
connection ends.

When run as root the server processes run as the system user '$SERVER_USER',
made when missing and shared with no other service, and D is handed over to
that user; D must be reachable by it (a directory under /tmp is). Everything
written is readable by its owner alone. A D that start made itself goes with
the watched process (--watch-pid) or with stop --remove-made.
EOF
}

die() { echo "demo-server: $*" >&2; exit 1; }

# --- process helpers --------------------------------------------------------

proc_starttime() { # pid -> start time in clock ticks, empty when gone
    local stat
    { read -r stat < "/proc/$1/stat"; } 2>/dev/null || return 0
    stat="${stat##*) }"
    # shellcheck disable=SC2086
    set -- $stat
    # After the command name: state is field 3, starttime field 22.
    [ "$1" = Z ] && return 0
    echo "${20}"
}

alive() { [ -n "$(proc_starttime "$1")" ]; }

# How a child of ours that has ended ended, as its parent alone can tell
# (so not from a subshell): into ENDED_HOW. Its status can be collected once,
# so a second call for the same pid tells the same.
how_it_ended() { # pid
    [ "${ENDED_PID:-}" != "$1" ] || return 0
    ENDED_PID="$1"
    local status=0
    wait "$1" 2>/dev/null || status=$?
    if [ "$status" -eq 127 ]; then
        ENDED_HOW="ended; its status is not ours to have"
    elif [ "$status" -gt 128 ]; then
        ENDED_HOW="was killed by signal SIG$(kill -l $(( status - 128 )) 2>/dev/null || echo $(( status - 128 )))"
    else
        ENDED_HOW="exited with status $status"
    fi
}

# Icecast 2.4.4 now and then crashes as its threads start (seen as SIGSEGV in a
# string function, on a busy machine); a new start is a clean one. Starts an
# Icecast that was gone before it answered again when a signal ended it, twice
# at most.
restart_crashed_icecast() { # name pid crashes-so-far pidfile logfile config
    [ -n "$2" ] && [ "$3" -lt 2 ] || return 1
    how_it_ended "$2"
    [[ "$ENDED_HOW" == "was killed by signal"* ]] || return 1
    echo "demo-server: $1 (pid $2) $ENDED_HOW during start-up; starting it again" >&2
    spawn "$4" "$5" icecast2 -c "$6"
}

# Command line of a process, words joined by spaces; empty when gone.
proc_cmdline() { { tr '\0' ' ' < "/proc/$1/cmdline"; } 2>/dev/null || true; }

# What may have ended a server: every process that runs from D or names it,
# and every process of the server's user, who may signal it.
report_neighbours() {
    local p pid cmd owner cwd
    echo "processes of $DIR or of user $RUN_USER:"
    for p in /proc/[0-9]*; do
        pid="${p#/proc/}"
        cmd="$(proc_cmdline "$pid")"
        [ -n "$cmd" ] || continue
        owner="$(stat -c %U "$p" 2>/dev/null || true)"
        cwd="$(readlink "$p/cwd" 2>/dev/null || true)"
        case "$cmd $cwd" in
            *"$DIR"*) ;;
            *) [ "$owner" = "$RUN_USER" ] || continue ;;
        esac
        echo "  $pid $owner: $cmd"
    done
}

# Every stop is noted in D's log: who asked, so a server gone is accounted for.
note_stop() {
    [ -d "$DIR/log" ] || return 0
    echo "$(date '+%F %T.%N') stop by pid $$ ($(proc_cmdline $$)), parent $PPID ($(proc_cmdline $PPID))" \
        >> "$DIR/log/stops.log" 2>/dev/null || true
}

# Pid files hold "pid starttime" so a recycled pid is never mistaken for ours.
write_pidfile() { echo "$2 $(proc_starttime "$2")" > "$1"; }

pidfile_pid() { # pidfile -> pid when that very process still runs
    local pid start
    { read -r pid start < "$1"; } 2>/dev/null || return 0
    [ -n "${pid:-}" ] && [ -n "${start:-}" ] || return 0
    [ "$(proc_starttime "$pid")" = "$start" ] && echo "$pid"
    return 0
}

# --- user handling ----------------------------------------------------------

# The server's account, made once; two starts side by side may both try.
ensure_server_user() {
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        id -u "$SERVER_USER" > /dev/null 2>&1 && return 0
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            --user-group "$SERVER_USER" > /dev/null 2>&1 || sleep 0.2
    done
    id -u "$SERVER_USER" > /dev/null 2>&1 || die "cannot make the system user $SERVER_USER"
}

if [ "$(id -u)" -eq 0 ]; then
    RUN_USER="$SERVER_USER"
    [ "${1:-}" != start ] || ensure_server_user
    RUN_UID="$(id -u "$RUN_USER" 2>/dev/null || true)"
    RUN_GID="$(id -g "$RUN_USER" 2>/dev/null || true)"
    RUN_PREFIX=(setpriv --reuid="$RUN_UID" --regid="$RUN_GID" --clear-groups --)
else
    RUN_USER="$(id -un)"
    RUN_PREFIX=()
fi
as_runner() { "${RUN_PREFIX[@]}" "$@"; }

# Starts a detached daemon (own session, no terminal, no inherited output so
# a caller reading our stdout sees EOF as soon as we return).
spawn() { # pidfile logfile cmd...
    local pidfile="$1" log="$2"; shift 2
    ( cd "$DIR" && exec setsid "${RUN_PREFIX[@]}" "$@" ) < /dev/null >> "$log" 2>&1 &
    # A pid used again is a new child: how an earlier one ended is not its.
    [ "${ENDED_PID:-}" != "$!" ] || ENDED_PID=""
    write_pidfile "$pidfile" "$!"
}

# --- private folders --------------------------------------------------------

# A folder we may keep things in: created 0700 when missing; refused when a
# symbolic link, owned by anyone but us (or the server's user, who gets D),
# or writable by group or others.
private_dir() { # dir [other owner uid allowed]
    local d="$1" owner mode
    [ -L "$d" ] && die "$d is a symbolic link; refusing to use it"
    [ -e "$d" ] || mkdir -p -m 700 "$d"
    [ -L "$d" ] && die "$d is a symbolic link; refusing to use it"
    [ -d "$d" ] || die "$d is not a directory"
    owner="$(stat -c %u "$d")"
    mode="$(stat -c %a "$d")"
    [ "$owner" = "$(id -u)" ] || [ "$owner" = "${2:-none}" ] ||
        die "$d belongs to another user (uid $owner); refusing to use it"
    (( (8#$mode & 8#022) == 0 )) || die "$d may be changed by other users (mode $mode); refusing to use it"
}

# A regular file of ours (or of the uid given), not a link: what a cache may hand out.
own_file() { # file [other owner uid allowed]
    [ -f "$1" ] && [ ! -L "$1" ] && [ -s "$1" ] || return 1
    local owner
    owner="$(stat -c %u "$1")"
    [ "$owner" = "$(id -u)" ] || [ "$owner" = "${2:-none}" ]
}

# --- port helpers -----------------------------------------------------------

# Local ports in use (any state) according to the kernel, as 4-digit hex.
used_ports() {
    cat /proc/net/tcp /proc/net/tcp6 2>/dev/null |
        awk 'NR > 1 && $2 ~ /:/ { sub(/.*:/, "", $2); print $2 }' | sort -u
}

port_listening() {
    local hex
    hex="$(printf '%04X' "$1")"
    cat /proc/net/tcp /proc/net/tcp6 2>/dev/null |
        awk -v p="$hex" '$4 == "0A" { sub(/.*:/, "", $2); if ($2 == p) found = 1 } END { exit !found }'
}

cmd_freeport() {
    # Pick below the ephemeral range so outgoing connections never take it.
    local lo=20000 hi eph_lo used p i
    read -r eph_lo _ < /proc/sys/net/ipv4/ip_local_port_range
    hi=$(( eph_lo > lo + 1000 ? eph_lo - 1 : 65000 ))
    used=" $(used_ports | tr '\n' ' ') "
    for i in $(seq 1 200); do
        p=$(( lo + (RANDOM * 32768 + RANDOM) % (hi - lo + 1) ))
        case "$used" in *" $(printf '%04X' "$p") "*) continue ;; esac
        echo "$p"
        return 0
    done
    die "no free port found"
}

# --- generated files --------------------------------------------------------

random_secret() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24; }

xml_escape() {
    local s="$1"
    s="${s//&/&amp;}"; s="${s//</&lt;}"; s="${s//>/&gt;}"; s="${s//\"/&quot;}"
    printf '%s' "$s"
}

url_encode() {
    local LC_ALL=C s="$1" out="" c i   # byte by byte, UTF-8 included
    for (( i = 0; i < ${#s}; i++ )); do
        c="${s:i:1}"
        case "$c" in
            [A-Za-z0-9._~-]) out+="$c" ;;
            *) out+="$(printf '%%%02X' "'$c")" ;;
        esac
    done
    printf '%s' "$out"
}

# Icecast's htpasswd authenticator stores the hex MD5 of the password.
users_line() { printf '%s:%s\n' "$1" "$(printf '%s' "$2" | md5sum | cut -d' ' -f1)"; }

# Each mount caches the users file and rereads it only when its mtime (whole
# seconds) changes, so every change gets an mtime no reader has seen before.
bump_users_mtime() {
    local f="$DIR/users" stamp="$DIR/run/users.mtime" now cur last next
    now="$(date +%s)"
    cur="$(stat -c %Y "$f")"
    last="$(cat "$stamp" 2>/dev/null || echo 0)"
    next="$now"
    [ "$cur" -ge "$next" ] && next="$cur"
    [ "$last" -ge "$next" ] && next="$last"
    next=$(( next + 1 ))
    touch -d "@$next" "$f"
    echo "$next" > "$stamp"
}

# Audio is made once per recipe: the cache key is a hash of the scripts
# that define it, so a changed recipe never reuses stale files.
audio_recipe() { cat "$HERE/demo-server/channels.sh" "$HERE/demo-server/make-audio.sh" | md5sum | cut -c1-12; }

generate_audio() { # target directory [other owner uid allowed]
    local out="$1" jobs=() i j
    private_dir "$out" "${2:-}"
    for i in "${!CHANNEL_MOUNTS[@]}"; do
        local base="$out/${CHANNEL_MOUNTS[$i]}"
        own_file "$base.ogg" "${2:-}" && continue
        rm -f "$base.ogg"
        "$HERE/demo-server/make-audio.sh" "$base" "${CHANNEL_SPOKEN[$i]}" "${CHANNEL_CHORDS[$i]}" "${CHANNEL_TITLES[$i]}" &
        jobs+=("$!")
        # Two encoders at a time: the machine's cores are shared.
        if [ "${#jobs[@]}" -ge 2 ]; then
            wait "${jobs[0]}" || die "audio generation failed"
            jobs=("${jobs[@]:1}")
        fi
    done
    for j in "${jobs[@]}"; do wait "$j" || die "audio generation failed"; done
}

prepare_audio() {
    local recipe m
    recipe="$(audio_recipe)"
    if [ "$(cat "$DIR/audio/recipe" 2>/dev/null)" != "$recipe" ]; then
        rm -rf "$DIR/audio"
    fi
    if [ -z "${AUDIO_CACHE:-}" ] && [ -n "${XDG_CACHE_HOME:-}" ]; then
        AUDIO_CACHE="$XDG_CACHE_HOME/quorvane-demo-audio"
    fi
    if [ -n "${AUDIO_CACHE:-}" ]; then
        private_dir "$AUDIO_CACHE"
        generate_audio "$AUDIO_CACHE/$recipe"
        private_dir "$DIR/audio" "${RUN_UID:-}"
        for m in "${CHANNEL_MOUNTS[@]}"; do
            own_file "$DIR/audio/$m.ogg" "${RUN_UID:-}" && continue
            rm -f "$DIR/audio/$m.ogg"
            own_file "$AUDIO_CACHE/$recipe/$m.ogg" || die "cached audio $AUDIO_CACHE/$recipe/$m.ogg is not ours"
            cp --no-dereference "$AUDIO_CACHE/$recipe/$m.ogg" "$DIR/audio/"
        done
    else
        generate_audio "$DIR/audio" "${RUN_UID:-}"
    fi
    echo "$recipe" > "$DIR/audio/recipe"
}

# --- https ------------------------------------------------------------------

scheme() { if [ -n "$TLS" ]; then echo https; else echo http; fi; }
tls_dir() { echo "$DIR/tls"; }
tls_ca() { echo "$(tls_dir)/ca.pem"; }

# A self-signed certificate for the loopback address, made once per D: its
# key and certificate in one file for Icecast, the certificate alone for the
# clients that are to trust it.
make_tls_certificate() {
    local d
    d="$(tls_dir)"
    private_dir "$d" "${RUN_UID:-}"
    own_file "$d/server.pem" "${RUN_UID:-}" && own_file "$d/ca.pem" "${RUN_UID:-}" && return 0
    rm -f "$d/server.pem" "$d/ca.pem" "$d/key.pem"
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1" -addext "basicConstraints=critical,CA:TRUE" \
        -keyout "$d/key.pem" -out "$d/ca.pem" > "$d/openssl.log" 2>&1 ||
        die "cannot make a certificate: $(tail -n 3 "$d/openssl.log")"
    cat "$d/key.pem" "$d/ca.pem" > "$d/server.pem"
    rm -f "$d/key.pem"
}

# --- relays -----------------------------------------------------------------

MAX_RELAYS=2
# The login the relays listen to the master with, a subscriber like any other.
RELAY_LOGIN='relay-feed'

relay_host() { echo "127.0.0.$(( $1 + 1 ))"; }   # relay K: 127.0.0.(K+1)
relay_dir() { echo "$DIR/relay-$1"; }

valid_relay() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge 1 ] && [ "$1" -le "$MAX_RELAYS" ]; }

full_relay() { [ -n "$FULL_RELAY" ] && [ "$1" = "$FULL_RELAY" ]; }

# The master's config, or with a relay number a relay's: its own address,
# logs and pid file, and every mount taken from the master.
write_icecast_config() { # [relay number]
    local relay="${1:-}" host=127.0.0.1 f="$DIR/icecast.xml" xdir xlog xpid
    xdir="$(xml_escape "$DIR")"
    xlog="$xdir/log"
    xpid="$xdir/run/icecast2.pid"
    if [ -n "$relay" ]; then
        host="$(relay_host "$relay")"
        f="$(relay_dir "$relay")/icecast.xml"
        xlog="$(xml_escape "$(relay_dir "$relay")/log")"
        xpid="$(xml_escape "$(relay_dir "$relay")/icecast2.pid")"
    fi
    {
        cat <<EOF
<icecast>
    <location>loopback</location>
    <admin>nobody@localhost</admin>
    <hostname>$host</hostname>
    <limits>
        <clients>100</clients>
        <sources>$(( 2 * ${#CHANNEL_MOUNTS[@]} ))</sources>
        <queue-size>524288</queue-size>
        <client-timeout>30</client-timeout>
        <header-timeout>15</header-timeout>
        <source-timeout>10</source-timeout>
        <burst-on-connect>1</burst-on-connect>
        <burst-size>65535</burst-size>
    </limits>
    <authentication>
        <source-password>$SOURCE_PASSWORD</source-password>
        <relay-password>$(random_secret)</relay-password>
        <admin-user>$ADMIN_USER</admin-user>
        <admin-password>$ADMIN_PASSWORD</admin-password>
    </authentication>
    <listen-socket>
        <port>$PORT</port>
        <bind-address>$host</bind-address>
$([ -z "$TLS" ] || echo "        <ssl>1</ssl>")
    </listen-socket>
EOF
        local m
        for m in "${CHANNEL_MOUNTS[@]}"; do
            # Kept up whether anyone listens or not, as the master's sources are.
            [ -z "$relay" ] || cat <<EOF
    <relay>
        <server>127.0.0.1</server>
        <port>$PORT</port>
        <mount>/$m.ogg</mount>
        <local-mount>/$m.ogg</local-mount>
        <username>$(xml_escape "$RELAY_LOGIN")</username>
        <password>$(xml_escape "$RELAY_PASSWORD")</password>
        <on-demand>0</on-demand>
        <relay-shoutcast-metadata>0</relay-shoutcast-metadata>
    </relay>
EOF
            if [ -n "$relay" ] && full_relay "$relay"; then
                cat <<EOF
    <mount type="normal">
        <mount-name>/$m.ogg</mount-name>
        <max-listeners>0</max-listeners>
    </mount>
EOF
                continue
            fi
            cat <<EOF
    <mount type="normal">
        <mount-name>/$m.ogg</mount-name>
        <authentication type="htpasswd">
            <option name="filename" value="$xdir/users"/>
            <option name="allow_duplicate_users" value="1"/>
        </authentication>
    </mount>
EOF
        done
        cat <<EOF
    <fileserve>1</fileserve>
    <paths>
        <basedir>$xdir</basedir>
        <logdir>$xlog</logdir>
        <pidfile>$xpid</pidfile>
        <webroot>/usr/share/icecast2/web</webroot>
        <adminroot>/usr/share/icecast2/admin</adminroot>
        <alias source="/" destination="/status.xsl"/>
$([ -z "$TLS" ] || echo "        <ssl-certificate>$(xml_escape "$(tls_dir)/server.pem")</ssl-certificate>")
    </paths>
    <logging>
        <accesslog>access.log</accesslog>
        <errorlog>error.log</errorlog>
        <loglevel>3</loglevel>
        <logsize>1000000</logsize>
    </logging>
    <security>
        <chroot>0</chroot>
    </security>
</icecast>
EOF
    } > "$f"
}

write_ezstream_configs() {
    private_dir "$DIR/ezstream" "${RUN_UID:-}"
    local i m f xdir
    xdir="$(xml_escape "$DIR")"
    for i in "${!CHANNEL_MOUNTS[@]}"; do
        m="${CHANNEL_MOUNTS[$i]}"
        f="$DIR/ezstream/$m.xml"
        cat > "$f" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ezstream>
  <servers>
    <server>
      <protocol>$([ -n "$TLS" ] && echo HTTPS || echo HTTP)</protocol>
      <hostname>127.0.0.1</hostname>
      <port>$PORT</port>
$([ -z "$TLS" ] || echo "      <ca_file>$(xml_escape "$(tls_ca)")</ca_file>")
      <user>source</user>
      <password>$SOURCE_PASSWORD</password>
      <reconnect_attempts>0</reconnect_attempts>
    </server>
  </servers>
  <streams>
    <stream>
      <mountpoint>/$m.ogg</mountpoint>
      <format>Ogg</format>
      <public>No</public>
      <!-- Named like a real station: Icecast then answers with icy-* headers,
           which send the player's engine down its ICY path. -->
      <stream_name>Quorvane ${CHANNEL_NAMES[$i]}</stream_name>
    </stream>
  </streams>
  <intakes>
    <intake>
      <type>file</type>
      <filename>$xdir/audio/$m.ogg</filename>
      <stream_once>No</stream_once>
    </intake>
  </intakes>
</ezstream>
EOF
    done
}

# --- admin API --------------------------------------------------------------

load_env() {
    local env="$DIR/run/server.env"
    [ -r "$env" ] || die "no server state in $DIR (not started?)"
    PORT="$(sed -n 's/^PORT=//p' "$env")"
    ADMIN_PASSWORD="$(sed -n 's/^ADMIN_PASSWORD=//p' "$env")"
    TLS=""
    [ -z "$(sed -n 's/^TLS_CA=//p' "$env")" ] || TLS=1
}

# The admin password and the query (which may carry a subscriber's password)
# reach curl through its standard input, never its command line.
curl_quote() { local s="${1//\\/\\\\}"; printf '"%s"' "${s//\"/\\\"}"; }

admin_get() { # path-and-query [host] -> body on stdout, fails on HTTP errors
    local trust=()
    [ -z "$TLS" ] || trust=(--proto =https --cacert "$(tls_ca)")
    printf 'user = %s\nurl = %s\n' "$(curl_quote "$ADMIN_USER:$ADMIN_PASSWORD")" \
        "$(curl_quote "$(scheme)://${2:-127.0.0.1}:$PORT$1")" |
        curl -sS --fail --max-time 5 ${trust[@]+"${trust[@]}"} --config -
}

# None when Icecast does not answer: the caller decides what that means.
live_mounts() { # [host]
    { admin_get /admin/listmounts "${1:-}" 2>/dev/null || true; } | { grep -o 'mount="[^"]*"' || true; } | sed 's/^mount="//; s/"$//'; }

manage_user() { # action login [password]
    local query
    query="/admin/manageauth?mount=/${CHANNEL_MOUNTS[0]}.ogg&action=$1&username=$(url_encode "$2")"
    [ $# -ge 3 ] && query+="&password=$(url_encode "$3")"
    exec 9> "$DIR/run/users.lock"
    flock 9
    local reply
    reply="$(admin_get "$query")" || die "manageauth $1 failed"
    bump_users_mtime
    flock -u 9
    case "$1" in
        add) grep -q 'User added' <<< "$reply" || die "user not added: $(grep -o '<message>[^<]*' <<< "$reply" | sed 's/<message>//')" ;;
        delete) grep -q 'User deleted' <<< "$reply" || die "user not deleted: $(grep -o '<message>[^<]*' <<< "$reply" | sed 's/<message>//')" ;;
    esac
}

# --- commands ---------------------------------------------------------------

terminate() { # grace-ms pid...: TERM, then KILL what outlives the grace
    local grace="$1" pid left deadline; shift
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null || true
    deadline=$(( ${EPOCHREALTIME/./} + grace * 1000 ))
    while :; do
        left=()
        for pid in "$@"; do alive "$pid" && left+=("$pid"); done
        [ "${#left[@]}" -eq 0 ] && return 0
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || break
        sleep 0.05
    done
    kill -KILL "${left[@]}" 2>/dev/null || true
    sleep 0.1
    for pid in "${left[@]}"; do alive "$pid" && die "process $pid survived SIGKILL"; done
    return 0
}

stop_all() {
    local pids=() f pid
    for f in "$DIR"/run/*.pid; do
        [ -e "$f" ] || continue
        [ "$(basename "$f")" = icecast2.pid ] && continue
        pid="$(pidfile_pid "$f")"
        # The watchdog becomes this very stop when it fires.
        [ -n "$pid" ] && [ "$pid" != "$$" ] && pids+=("$pid")
    done
    # Anything still running from this directory, pid files or not
    # (builtins only: forking per process is slow on a busy machine).
    local p argv
    for p in /proc/[0-9]*; do
        mapfile -d "" -t argv 2>/dev/null < "$p/cmdline" || continue
        [ "${#argv[@]}" -ge 3 ] || continue
        case "${argv[0]##*/}" in icecast2|ezstream) ;; *) continue ;; esac
        case "${argv[2]}" in
            "$DIR/icecast.xml"|"$DIR"/relay-*/icecast.xml|"$DIR"/ezstream/*.xml) pids+=("${p#/proc/}") ;;
        esac
    done
    # Sources first: their end makes Icecast release and log its listeners.
    # Icecast then takes seconds to wind its threads down with nothing left
    # worth waiting for, so after a moment to log it is killed.
    local sources=() servers=()
    for pid in ${pids[@]+"${pids[@]}"}; do
        local comm=""
        { read -r comm < "/proc/$pid/comm"; } 2>/dev/null || true
        if [ "$comm" = icecast2 ]; then
            servers+=("$pid")
        else
            sources+=("$pid")
        fi
    done
    terminate 5000 ${sources[@]+"${sources[@]}"}
    if [ "${#servers[@]}" -gt 0 ]; then sleep 0.3; fi
    terminate 300 ${servers[@]+"${servers[@]}"}
    rm -f "$DIR"/run/*.pid
}

# Starts relay K from its config and waits until it relays every mount; on
# failure prints why ("port" when its address is taken) and fails.
run_relay() { # K deadline(SECONDS)
    local k="$1" deadline="$2" rdir want live rpid crashes=0
    rdir="$(relay_dir "$k")"
    spawn "$DIR/run/relay-$k.pid" "$rdir/log/icecast.out" icecast2 -c "$rdir/icecast.xml"
    rpid="$(pidfile_pid "$DIR/run/relay-$k.pid")"
    want="$(printf '/%s.ogg\n' "${CHANNEL_MOUNTS[@]}" | sort)"
    while :; do
        live="$(live_mounts "$(relay_host "$k")" | sort)"
        [ "$live" = "$want" ] && return 0
        if [ -z "$rpid" ] || ! alive "$rpid"; then
            if grep -q 'Could not create listener socket' "$rdir/log/icecast.out" "$rdir/log/error.log" 2>/dev/null; then
                rm -f "$DIR/run/relay-$k.pid"
                echo port
                return 1
            fi
            if restart_crashed_icecast "relay $k" "$rpid" "$crashes" \
                "$DIR/run/relay-$k.pid" "$rdir/log/icecast.out" "$rdir/icecast.xml"; then
                crashes=$(( crashes + 1 ))
                rpid="$(pidfile_pid "$DIR/run/relay-$k.pid")"
                continue
            fi
            echo "exited during start-up; $(tail -n 5 "$rdir/log/error.log" 2>/dev/null | tr '\n' ' ')"
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "not relaying every mount after ${START_TIMEOUT}s: $(comm -23 <(echo "$want") <(echo "$live") | tr '\n' ' ')"
            return 1
        fi
        sleep 0.1
    done
}

stop_relay() { # K
    local k="$1" pids=() pid p argv
    pid="$(pidfile_pid "$DIR/run/relay-$k.pid")"
    [ -z "$pid" ] || pids+=("$pid")
    for p in /proc/[0-9]*; do
        mapfile -d "" -t argv 2>/dev/null < "$p/cmdline" || continue
        [ "${#argv[@]}" -ge 3 ] && [ "${argv[0]##*/}" = icecast2 ] || continue
        [ "${argv[2]}" = "$(relay_dir "$k")/icecast.xml" ] && [ "${p#/proc/}" != "$pid" ] && pids+=("${p#/proc/}")
    done
    terminate 300 ${pids[@]+"${pids[@]}"}
    rm -f "$DIR/run/relay-$k.pid"
}

relay_command() { # stop|start
    [ -n "${DIR:-}" ] || die "$1-relay needs --dir"
    valid_relay "${RELAY_ARG:-}" || die "$1-relay needs a relay number from 1 to $MAX_RELAYS"
    DIR="$(cd "$DIR" && pwd -P)"
    load_env
    [ -r "$(relay_dir "$RELAY_ARG")/icecast.xml" ] || die "no relay $RELAY_ARG in $DIR"
    if [ "$1" = stop ]; then
        note_stop
        stop_relay "$RELAY_ARG"
        return 0
    fi
    local pid why
    pid="$(pidfile_pid "$DIR/run/relay-$RELAY_ARG.pid")"
    [ -z "$pid" ] || die "relay $RELAY_ARG already runs (pid $pid)"
    why="$(run_relay "$RELAY_ARG" $(( SECONDS + START_TIMEOUT )))" && return 0
    stop_relay "$RELAY_ARG"
    if [ "$why" = port ]; then
        echo "demo-server: port $PORT is already in use on $(relay_host "$RELAY_ARG")" >&2
        exit 3
    fi
    die "relay $RELAY_ARG: $why"
}

cmd_stop() {
    [ -n "${DIR:-}" ] || die "stop needs --dir"
    [ -d "$DIR" ] || return 0
    DIR="$(cd "$DIR" && pwd -P)"
    note_stop
    stop_all
    if [ -n "$REMOVE_MADE" ] && [ -e "$DIR/$MADE_MARK" ]; then
        rm -rf --one-file-system -- "$DIR"
    fi
}

cmd_start() {
    PORT="${PORT:-$DEFAULT_PORT}"
    LOGIN="${LOGIN:-$DEFAULT_LOGIN}"
    PASSWORD="${PASSWORD:-$DEFAULT_PASSWORD}"
    [[ "$PORT" =~ ^[0-9]+$ ]] && [ "$PORT" -ge 1 ] && [ "$PORT" -le 65535 ] || die "bad port: $PORT"
    case "$LOGIN$PASSWORD" in *$'\n'*) die "login and password must be one line" ;; esac
    case "$LOGIN" in *:*) die "login must not contain ':'" ;; esac
    [[ "$RELAYS" =~ ^[0-9]+$ ]] && [ "$RELAYS" -le "$MAX_RELAYS" ] || die "bad number of relays: $RELAYS (0 to $MAX_RELAYS)"
    [ "$LOGIN" != "$RELAY_LOGIN" ] || die "the login $RELAY_LOGIN is the relays' own"
    [ -z "$TLS" ] || [ "$RELAYS" -eq 0 ] || die "--tls takes no relays"
    [ -z "$FULL_RELAY" ] || { valid_relay "$FULL_RELAY" && [ "$FULL_RELAY" -le "$RELAYS" ]; } ||
        die "bad full relay: $FULL_RELAY (one of the relays started)"
    local made=""
    if [ -z "${DIR:-}" ]; then
        DIR="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-demo.XXXXXX")"
        made=1
    fi
    private_dir "$DIR" "${RUN_UID:-}"
    DIR="$(cd "$DIR" && pwd -P)"
    [ -z "$made" ] || : > "$DIR/$MADE_MARK"
    private_dir "$DIR/run" "${RUN_UID:-}"
    private_dir "$DIR/log" "${RUN_UID:-}"

    local pid
    pid="$(pidfile_pid "$DIR/run/icecast.pid" 2>/dev/null || true)"
    [ -z "$pid" ] || die "already running in $DIR (pid $pid); stop it first"
    stop_all   # leftovers of a crashed run

    if port_listening "$PORT"; then
        echo "demo-server: port $PORT is already in use" >&2
        exit 3
    fi

    prepare_audio
    [ -z "$TLS" ] || make_tls_certificate

    SOURCE_PASSWORD="$(random_secret)"
    ADMIN_PASSWORD="$(random_secret)"
    RELAY_PASSWORD="$(random_secret)"
    write_icecast_config
    write_ezstream_configs
    local k
    for (( k = 1; k <= RELAYS; k++ )); do
        private_dir "$(relay_dir "$k")" "${RUN_UID:-}"
        private_dir "$(relay_dir "$k")/log" "${RUN_UID:-}"
        write_icecast_config "$k"
    done

    # Keep subscribers added before; (re)set the start-up subscriber.
    touch "$DIR/users"
    local tmp="$DIR/users.new"
    awk -F: -v u="$LOGIN" -v r="$RELAY_LOGIN" '{ l = $0; sub(/:[^:]*$/, "", l); if (l != u && l != r) print }' \
        "$DIR/users" > "$tmp"
    users_line "$LOGIN" "$PASSWORD" >> "$tmp"
    [ "$RELAYS" -eq 0 ] || users_line "$RELAY_LOGIN" "$RELAY_PASSWORD" >> "$tmp"
    mv "$tmp" "$DIR/users"
    bump_users_mtime

    local access_log="$DIR/log/access.log" error_log="$DIR/log/error.log"
    cat > "$DIR/run/server.env" <<EOF
PORT=$PORT
DIR=$DIR
LOGIN=$LOGIN
PASSWORD=$PASSWORD
ACCESS_LOG=$access_log
ERROR_LOG=$error_log
ADMIN_USER=$ADMIN_USER
ADMIN_PASSWORD=$ADMIN_PASSWORD
URL_BASE=$(scheme)://127.0.0.1:$PORT
MOUNTS=$(printf '/%s.ogg ' "${CHANNEL_MOUNTS[@]}" | sed 's/ $//')
RELAYS=$RELAYS
EOF
    local hosts=127.0.0.1
    for (( k = 1; k <= RELAYS; k++ )); do
        printf 'RELAY_%s_HOST=%s\nRELAY_%s_URL_BASE=http://%s:%s\n' \
            "$k" "$(relay_host "$k")" "$k" "$(relay_host "$k")" "$PORT" >> "$DIR/run/server.env"
        hosts+=";$(relay_host "$k")"
    done
    echo "HOSTS=$hosts" >> "$DIR/run/server.env"
    [ -z "$TLS" ] || echo "TLS_CA=$(tls_ca)" >> "$DIR/run/server.env"

    if [ "$(id -u)" -eq 0 ]; then
        # Handed over, not opened up: the server's user becomes the owner and
        # the modes stay private.
        chown -R --no-dereference "$RUN_UID:$RUN_GID" "$DIR"
        as_runner test -w "$DIR" -a -x "$DIR" ||
            die "$DIR is not reachable by user $RUN_USER; use a directory under /tmp"
    fi

    local deadline=$(( SECONDS + START_TIMEOUT ))
    fail() {
        {
            echo "demo-server: $*"
            if [ -z "${ipid:-}" ]; then
                echo "icecast's pid file was gone at once"
            elif ! alive "$ipid"; then
                how_it_ended "$ipid"
                echo "icecast (pid $ipid) $ENDED_HOW"
            fi
            tail -n 20 "$DIR/log/icecast.out" "$error_log" "$DIR/log/stops.log" 2>/dev/null || true
            report_neighbours
        } >&2
        stop_all
        exit 1
    }

    local ipid="" crashes=0
    spawn "$DIR/run/icecast.pid" "$DIR/log/icecast.out" icecast2 -c "$DIR/icecast.xml"
    ipid="$(pidfile_pid "$DIR/run/icecast.pid")"
    until admin_get /admin/stats > /dev/null 2>&1; do
        if [ -z "$ipid" ] || ! alive "$ipid"; then
            if grep -q 'Could not create listener socket' "$DIR/log/icecast.out" "$error_log" 2>/dev/null; then
                rm -f "$DIR"/run/*.pid
                echo "demo-server: port $PORT is already in use" >&2
                exit 3
            fi
            if restart_crashed_icecast icecast "$ipid" "$crashes" \
                "$DIR/run/icecast.pid" "$DIR/log/icecast.out" "$DIR/icecast.xml"; then
                crashes=$(( crashes + 1 ))
                ipid="$(pidfile_pid "$DIR/run/icecast.pid")"
                continue
            fi
            fail "icecast exited during start-up"
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "icecast did not answer within ${START_TIMEOUT}s"
        sleep 0.1
    done

    local m
    for m in "${CHANNEL_MOUNTS[@]}"; do
        spawn "$DIR/run/ezstream-$m.pid" "$DIR/log/ezstream-$m.log" \
            ezstream -c "$DIR/ezstream/$m.xml"
    done

    local want live missing
    want="$(printf '/%s.ogg\n' "${CHANNEL_MOUNTS[@]}" | sort)"
    while :; do
        live="$(live_mounts | sort)"
        missing="$(comm -23 <(echo "$want") <(echo "$live"))"
        [ -z "$missing" ] && break
        alive "$ipid" || fail "icecast exited during start-up"
        local names
        names="$(echo "$missing" | sed 's|^/||; s|\.ogg$||')"
        if [ "$SECONDS" -ge "$deadline" ]; then
            for m in $names; do tail -n 4 "$DIR/log/ezstream-$m.log" >&2 2>/dev/null || true; done
            fail "mounts without source after ${START_TIMEOUT}s: $(echo $missing)"
        fi
        # A source client gives up when its first connection fails (seen on a
        # busy machine as a socket error); started again, it connects.
        for m in $names; do
            [ -n "$(pidfile_pid "$DIR/run/ezstream-$m.pid")" ] ||
                spawn "$DIR/run/ezstream-$m.pid" "$DIR/log/ezstream-$m.log" ezstream -c "$DIR/ezstream/$m.xml"
        done
        sleep 0.2
    done

    for (( k = 1; k <= RELAYS; k++ )); do
        local why=""
        why="$(run_relay "$k" "$deadline")" && continue
        if [ "$why" = port ]; then
            stop_all
            echo "demo-server: port $PORT is already in use on $(relay_host "$k")" >&2
            exit 3
        fi
        fail "relay $k: $why"
    done

    if [ -n "${WATCH_PID:-}" ]; then
        setsid bash -c 'while kill -0 "$1" 2>/dev/null && [ -e "$2/run/icecast.pid" ]; do sleep 1; done
                        exec "$3" stop --dir "$2" --remove-made' watch "$WATCH_PID" "$DIR" "$SELF" \
            < /dev/null > /dev/null 2>&1 &
        write_pidfile "$DIR/run/watch.pid" "$!"
    fi

    cat "$DIR/run/server.env"
}

# --- main -------------------------------------------------------------------

[ $# -ge 1 ] || { usage >&2; exit 2; }
COMMAND="$1"; shift
PORT="" DIR="" LOGIN="" PASSWORD="" WATCH_PID="" AUDIO_CACHE="" PASSWORD_STDIN="" REMOVE_MADE="" RELAYS=0 RELAY_ARG="" TLS=""
FULL_RELAY=""
while [ $# -gt 0 ]; do
    case "$1" in
        --port) PORT="${2?}"; shift 2 ;;
        --dir) DIR="${2?}"; shift 2 ;;
        --login) LOGIN="${2?}"; shift 2 ;;
        --password-stdin) PASSWORD_STDIN=1; shift ;;
        --watch-pid) WATCH_PID="${2?}"; shift 2 ;;
        --audio-cache) AUDIO_CACHE="${2?}"; shift 2 ;;
        --remove-made) REMOVE_MADE=1; shift ;;
        --relays) RELAYS="${2?}"; shift 2 ;;
        --tls) TLS=1; shift ;;
        --full-relay) FULL_RELAY="${2?}"; shift 2 ;;
        [0-9]*) RELAY_ARG="$1"; shift ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done

read_password() { IFS= read -r PASSWORD || [ -n "$PASSWORD" ] || die "no password on standard input"; }

case "$COMMAND" in
    start)
        [ -z "$PASSWORD_STDIN" ] || read_password
        cmd_start ;;
    stop) cmd_stop ;;
    stop-relay) relay_command stop ;;
    start-relay) relay_command start ;;
    adduser|deluser)
        [ -n "$DIR" ] && [ -n "$LOGIN" ] || die "$COMMAND needs --dir and --login"
        DIR="$(cd "$DIR" && pwd -P)"
        load_env
        if [ "$COMMAND" = adduser ]; then
            read_password
            [ -n "$PASSWORD" ] || die "adduser needs a password on standard input"
            manage_user add "$LOGIN" "$PASSWORD"
        else
            manage_user delete "$LOGIN"
        fi
        ;;
    freeport) cmd_freeport ;;
    -h|--help|help) usage ;;
    *) usage >&2; exit 2 ;;
esac
