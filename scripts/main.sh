#!/usr/bin/env bash
# The main job: installs what is missing, builds, and prints the built-in
# sample document to a PCL job file (while the print command is not built,
# it runs the platform's self-check instead and says so).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh release
bin=build/release/bin
if [ -x "$bin/rxprint" ]; then
  exec "$bin/rxprint" "$@"
fi
echo "main: the print command is not built yet; running the platform self-check instead."
exec "$bin/rxselfcheck"
