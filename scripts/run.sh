#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lumetta_configure RelWithDebInfo
lumetta_build
exec "$LUMETTA_BUILD/bin/lumetta" "$@"
