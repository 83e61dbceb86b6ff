#!/usr/bin/env bash
# Plays one 128 kbit/s AAC stream from a local icecast2 for 60 s with sonaris-play and with
# mpv side by side (the same stream, at the same time), and prints their CPU time (user +
# system) and peak resident memory while playing (measure.py):
#   sonaris_cpu_s=.. mpv_cpu_s=.. cpu_ratio=.. sonaris_rss_mb=.. mpv_rss_mb=..
# and the kernel's peak at exit (sonaris_exit_maxrss_mb, mpv_exit_maxrss_mb).
# Usage: run.sh BUILD_DIR   (PLAY_SECONDS overrides the 60 s). Both play to SDL's dummy
# output / mpv's null output, which are paced in real time like a sound card.
set -euo pipefail
# Figures are read by scripts: a decimal point whatever the caller's locale.
export LC_ALL=C
build=${1:?usage: run.sh BUILD_DIR}
play_seconds=${PLAY_SECONDS:-60}
player="$build/audio/sonaris-play"
[ -x "$player" ] || { echo "sonaris-play not built in $build" >&2; exit 1; }
for tool in icecast2 ffmpeg mpv python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/bench-stream-cpu.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/log" "$work/web" "$work/admin"
chmod 777 "$work/log"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
password=bench$$
security='<security><chroot>0</chroot></security>'
if [ "$(id -u)" = 0 ]; then
  security='<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security>'
fi
cat > "$work/icecast.xml" <<XML
<icecast><location>bench</location><admin>bench@localhost</admin>
<limits><clients>10</clients><sources>2</sources><queue-size>524288</queue-size><client-timeout>30</client-timeout>
<header-timeout>15</header-timeout><source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect><burst-size>65535</burst-size></limits>
<authentication><source-password>$password</source-password><relay-password>$password</relay-password>
<admin-user>admin</admin-user><admin-password>$password</admin-password></authentication>
<hostname>127.0.0.1</hostname><listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>$work</basedir><logdir>$work/log</logdir><webroot>$work/web</webroot><adminroot>$work/admin</adminroot>
<alias source="/" destination="/stream"/></paths>
<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>$security</icecast>
XML
icecast2 -c "$work/icecast.xml" > "$work/icecast.out" 2>&1 &
pids+=($!)

status_of() {  # HTTP status of GET $1, 0 when there is no answer
  python3 - "$port" "$1" <<'PY'
import socket, sys
try:
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
    s.sendall(("GET %s HTTP/1.0\r\n\r\n" % sys.argv[2]).encode())
    print(int(s.recv(64).split()[1]))
except Exception:
    print(0)
PY
}
for _ in $(seq 50); do [ "$(status_of /status.xsl)" != 0 ] && break; sleep 0.1; done

ffmpeg -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 -c:a aac -b:a 128k \
  -f adts -content_type audio/aac "icecast://source:$password@127.0.0.1:$port/stream" > "$work/source.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ "$(status_of /stream)" = 200 ] && break; sleep 0.1; done
[ "$(status_of /stream)" = 200 ] || { echo "the stream did not come up" >&2; cat "$work"/*.out >&2; exit 1; }
sleep 2

url="http://127.0.0.1:$port"
here=$(cd "$(dirname "$0")" && pwd)
SDL_AUDIODRIVER=dummy python3 "$here/measure.py" "$work/sonaris.m" $((play_seconds + 30)) -- \
  "$player" --aac --seconds "$play_seconds" "$url" &
sonaris_pid=$!
python3 "$here/measure.py" "$work/mpv.m" $((play_seconds + 15)) -- \
  mpv --no-config --ao=null --no-video --length="$play_seconds" "$url" &
mpv_pid=$!
wait "$sonaris_pid" "$mpv_pid"

# Memory: the peak while running (read from /proc every quarter second); the kernel's figure at
# exit is printed too, as it also counts the pages touched by the libraries' destructors.
read -r s_cpu s_hwm s_exit s_rc < "$work/sonaris.m"
read -r m_cpu m_hwm m_exit m_rc < "$work/mpv.m"
[ "$s_rc" = 0 ] || echo "sonaris-play exited with $s_rc" >&2
awk -v sc="$s_cpu" -v sh="$s_hwm" -v se="$s_exit" -v mc="$m_cpu" -v mh="$m_hwm" -v me="$m_exit" 'BEGIN {
  printf "sonaris_cpu_s=%.2f\nmpv_cpu_s=%.2f\ncpu_ratio=%.2f\n", sc, mc, (mc > 0 ? sc / mc : 0)
  printf "sonaris_rss_mb=%.1f\nmpv_rss_mb=%.1f\nsonaris_exit_maxrss_mb=%.1f\nmpv_exit_maxrss_mb=%.1f\n", sh / 1024, mh / 1024, se / 1024, me / 1024
}'
