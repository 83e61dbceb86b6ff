# Shell functions for a streaming station on loopback: icecast2 fed by ffmpeg with AAC.
# Used by scripts/run (the demonstration), the end-to-end tests and the soak benchmark.
#   station_start DIR PORT [SOURCE_INPUT_ARGS...]   starts icecast2 and a source; DIR holds
#                                                   its config, logs and pid files
#   station_source_start DIR / station_source_stop DIR (kill) / station_stop DIR
# As root icecast2 refuses to run without changing owner, so it runs as nobody.

STATION_PASSWORD=${STATION_PASSWORD:-sonarisdemo}

# Music for the station (STATION_INPUT, ffmpeg input arguments, replaces it): an arpeggio over a slow bass line, so a listener hears something
# that moves (and a test can tell it from the local tracks' steady tones).
station_music_input() {
  if [ -n "${STATION_INPUT:-}" ]; then echo "$STATION_INPUT"; return; fi
  echo "-re -f lavfi -i aevalsrc=0.22*sin(2*PI*t*330*pow(2\,floor(mod(t*4\,8))*2/12))*exp(-4*mod(t\,0.25))+0.18*sin(2*PI*t*110*pow(2\,floor(mod(t/2\,4))*5/12)):s=44100:c=stereo"
}

station_write_config() {
  local dir=$1 port=$2
  mkdir -p "$dir/log" "$dir/web" "$dir/admin"
  local security=""
  if [ "$(id -u)" -eq 0 ]; then
    security="<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security>"
    chown -R nobody:nogroup "$dir/log" 2>/dev/null || chmod 777 "$dir/log"
  fi
  cat > "$dir/icecast.xml" <<XML
<icecast>
  <location>loopback</location><admin>nobody@localhost</admin>
  <limits><clients>20</clients><sources>2</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout><burst-size>262144</burst-size></limits>
  <authentication><source-password>$STATION_PASSWORD</source-password>
    <relay-password>$STATION_PASSWORD</relay-password><admin-user>admin</admin-user>
    <admin-password>$STATION_PASSWORD</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>1</fileserve>
  <paths><basedir>$dir</basedir><logdir>$dir/log</logdir><webroot>$dir/web</webroot>
    <adminroot>$dir/admin</adminroot><pidfile>$dir/log/icecast.pid</pidfile>
    <alias source="/" destination="/stream"/></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  $security
</icecast>
XML
}

station_wait_port() {
  local port=$1 tries=${2:-100}
  for _ in $(seq "$tries"); do
    (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

station_start() {
  local dir=$1 port=$2
  station_write_config "$dir" "$port"
  echo "$port" > "$dir/port"
  # Debian's icecast2 now and then dies of a segmentation fault just after it opens its port,
  # before the source connects: a station that did not come up is started once more.
  for _ in 1 2; do
    icecast2 -c "$dir/icecast.xml" >"$dir/icecast.out" 2>&1 &
    echo $! > "$dir/icecast.pid"
    if ! station_wait_port "$port"; then
      echo "icecast2 did not start on $port" >&2
      cat "$dir/icecast.out" >&2
    elif station_source_start "$dir"; then
      return 0
    fi
    station_stop "$dir"
  done
  return 1
}

station_source_start() {
  local dir=$1 port
  port=$(cat "$dir/port")
  # shellcheck disable=SC2046
  ffmpeg -hide_banner -loglevel error -nostdin $(station_music_input) \
    -c:a aac -b:a 128k -f adts -content_type audio/aac \
    "icecast://source:$STATION_PASSWORD@127.0.0.1:$port/stream" >"$dir/source.out" 2>&1 &
  echo $! > "$dir/source.pid"
  # The mount answers 200 once the source is connected (the stream itself never ends, so
  # curl's own time-out is expected; its status code is what tells).
  for _ in $(seq 100); do
    [ "$(curl -s -m 1 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/stream" 2>/dev/null)" = 200 ] && return 0
    sleep 0.1
  done
  echo "the station's source did not connect" >&2
  return 1
}

station_source_stop() {
  local dir=$1
  if [ -f "$dir/source.pid" ]; then
    kill "$(cat "$dir/source.pid")" 2>/dev/null || true
    wait "$(cat "$dir/source.pid")" 2>/dev/null || true
  fi
  rm -f "$dir/source.pid"
  return 0
}

station_stop() {
  local dir=$1
  station_source_stop "$dir"
  if [ -f "$dir/icecast.pid" ]; then
    kill "$(cat "$dir/icecast.pid")" 2>/dev/null || true
    wait "$(cat "$dir/icecast.pid")" 2>/dev/null || true
  fi
  rm -f "$dir/icecast.pid"
  return 0
}
