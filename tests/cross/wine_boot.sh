# SPDX-License-Identifier: MIT
# Sourced by the scripts that run programs under wine (POSIX sh).
#
#   wine_boot WHAT
# creates the prefix that WINEPREFIX names, with wineboot -i. On a fresh
# machine the very first boot has failed once where the next one, in a
# fresh prefix, took seconds; so a failed boot stops the prefix's
# wineserver, removes the prefix and is tried once more. Each failed try
# prints, as WHAT, its exit status and the end of its output. Returns 0
# when the prefix is ready, 1 when both tries failed.
wine_boot() {
    _log=$WINEPREFIX.boot.log
    for _try in 1 2; do
        _status=0
        WINEDEBUG=fixme-all timeout 180 wineboot -i >"$_log" 2>&1 || _status=$?
        if [ "$_status" -eq 0 ]; then
            rm -f "$_log"
            return 0
        fi
        echo "$1: wineboot -i failed (exit $_status, try $_try of 2); its last lines:" >&2
        tail -n 15 "$_log" >&2
        WINEDEBUG=-all timeout 30 wineserver -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
    done
    return 1
}
