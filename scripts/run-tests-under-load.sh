#!/usr/bin/env bash
# The test command run RUNS times (default 3) while stress-ng keeps both cores busy beside it, to
# find tests whose bounds depend on the machine's speed rather than on the behaviour they check.
# Installs stress-ng when missing. Prints each run's result and exits non-zero when any run failed.
# Extra arguments go to ctest (for example: -L service).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

RUNS=${RUNS:-3}
if ! command -v stress-ng >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y stress-ng >/dev/null; else sudo apt-get install -y stress-ng >/dev/null; fi
fi
# Built before the load starts, so each run's own build step (in run-tests.sh) finds nothing to do.
bash scripts/install-deps.sh
bash scripts/build.sh

stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
STRESS=$!
trap 'kill "$STRESS" 2>/dev/null || true' EXIT

status=0
results=()
for run in $(seq 1 "$RUNS"); do
  log=$(mktemp)
  set +e
  bash scripts/run-tests.sh "$@" 2>&1 | tee "$log"
  code=${PIPESTATUS[0]}
  set -e
  summary=$(grep -a -m1 'tests passed' "$log" || echo "no summary")
  failed=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -a -E '^\s+[0-9]+ - ' | tr -s ' ' | tr '\n' ';' || true)
  results+=("run $run (load $(cut -d' ' -f1-3 /proc/loadavg)): $summary ${failed:+failed: $failed}")
  rm -f "$log"
  [ "$code" -eq 0 ] || status=1
done
echo
printf '%s\n' "${results[@]}"
exit $status
