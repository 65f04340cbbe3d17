# Shared by the tests in real terminals: a virtual X display of their own.
# startDisplay starts Xvfb, which picks a free number and says which, sets
# xvfb to its process and exports DISPLAY; where Xvfb cannot start, the test
# reports itself skipped. The caller's cleanup (set before) ends $xvfb.
startDisplay() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch_dir/display" 2>"$scratch_dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$scratch_dir/display" ] && break; sleep 0.1; done
  [ -s "$scratch_dir/display" ] || { echo "SKIP: Xvfb did not start: $(cat "$scratch_dir/xvfb.log")"; exit 77; }
  DISPLAY=":$(cat "$scratch_dir/display")"
  export DISPLAY
}
