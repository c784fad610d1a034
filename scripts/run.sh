#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lumetta_configure RelWithDebInfo
lumetta_build
# The program refuses to start without an audio device; on a machine without a sound card it is tried on the null
# device instead.
if [ -z "${LUMETTA_AUDIO_DEVICE:-}" ] && ! grep -qs '^ *[0-9]' /proc/asound/cards; then
    echo "run.sh: no sound card found, the program plays to the null audio device" >&2
    export LUMETTA_AUDIO_DEVICE=null
fi
exec "$LUMETTA_BUILD/bin/lumetta" "$@"
