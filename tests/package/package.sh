#!/bin/sh
# The Debian package as a user meets it: installed with apt, used from the
# PATH, read with man, and removed without a trace.
#   package.sh install DEB LIST   install it; LIST gets its files
#   package.sh use VERSION        the tools and pages from the PATH
#   package.sh accesses CC SOURCE DIR
#                                 a program built with the installed
#                                 paintshop_sim --link-flags, whose access
#                                 library is in DIR, run alone and under the
#                                 installed paintshop_sim, and a race
#                                 reported with its source lines
#   package.sh remove LIST        remove it; none of its files may stay
set -eu

fail() {
    echo "package: $*" >&2
    exit 1
}

case "$1" in
install)
    [ -f "$2" ] || fail "no package $2: run cpack (the package workflow) first"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$(realpath "$2")" \
        >/dev/null || fail "apt-get install failed"
    dpkg -L paintshop > "$3"
    ;;
use)
    version=$2
    [ "$(command -v paintshop_lab)" = /usr/bin/paintshop_lab ] ||
        fail "paintshop_lab is not on the PATH"
    [ "$(paintshop_lab --version)" = "paintshop_lab (paintshop) $version" ] ||
        fail "paintshop_lab --version: $(paintshop_lab --version)"
    [ "$(paintshop_sim --version)" = "paintshop_sim (paintshop) $version" ] ||
        fail "paintshop_sim --version: $(paintshop_sim --version)"
    paintshop_sim --help | grep -q '^Usage: paintshop_sim ' ||
        fail "paintshop_sim --help"
    err=$(paintshop_lab run parity 2>&1 >/dev/null) ||
        fail "paintshop_lab run parity: $err"
    [ "$err" = "paintshop_lab: paintshop_parity: every rule holds" ] ||
        fail "paintshop_lab run parity: $err"
    for page in paintshop_parity paintshop_random paintshop_fair \
        paintshop_endless paintshop_sim paintshop_lab; do
        out=$(MANWIDTH=80 man --warnings "$page" 2>/tmp/package-man-$$) ||
            fail "man $page"
        warnings=$(cat /tmp/package-man-$$)
        rm -f /tmp/package-man-$$
        [ -z "$warnings" ] || fail "man $page: $warnings"
        echo "$out" | tail -n 1 | grep -q "paintshop $version" ||
            fail "man $page: the footer does not give version $version"
    done
    ;;
accesses)
    cc=$2 source=$3 dir=$4
    flags=$(paintshop_sim --link-flags) || fail "paintshop_sim --link-flags"
    [ "$flags" = "-L$dir -Wl,-rpath,$dir -lpaintshop_access" ] ||
        fail "paintshop_sim --link-flags: $flags"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    "$cc" -fsanitize=thread -g -c "$source" -o "$work/shop.o" ||
        fail "cannot compile $source with -fsanitize=thread"
    # The flags are split into words as a user's shell splits them.
    # shellcheck disable=SC2086
    "$cc" "$work/shop.o" -o "$work/shop" -pthread $flags ||
        fail "cannot link with $flags"
    expected="locked 100, atomic 100, own 50 and 50"
    for how in alone paintshop_sim; do
        status=0
        if [ "$how" = alone ]; then
            out=$("$work/shop" 3) || status=$?
        else
            out=$(paintshop_sim -- "$work/shop" 3) || status=$?
        fi
        if [ "$status" != 3 ] || [ "$out" != "$expected" ]; then
            fail "the program run $how: status $status, output: $out"
        fi
    done
    # A race's report takes its lines from the module installed beside
    # the runtime.
    cat > "$work/racy.c" <<'EOF'
#include <pthread.h>
static int count;
static void *add(void *arg) {
    count++;
    return arg;
}
int main(void) {
    pthread_t thread;
    pthread_create(&thread, 0, add, 0);
    count++;
    pthread_join(thread, 0);
    return 0;
}
EOF
    "$cc" -fsanitize=thread -g -c "$work/racy.c" -o "$work/racy.o" ||
        fail "cannot compile a racy program"
    # shellcheck disable=SC2086
    "$cc" "$work/racy.o" -o "$work/racy" -pthread $flags ||
        fail "cannot link a racy program with $flags"
    status=0
    err=$(paintshop_sim -- "$work/racy" 2>&1 >/dev/null) || status=$?
    if [ "$status" != 90 ] || ! echo "$err" | grep -q '(racy\.c:[0-9]*)$'; then
        fail "a race run under paintshop_sim: status $status: $err"
    fi
    ;;
remove)
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q paintshop >/dev/null ||
        fail "apt-get purge failed"
    left=$(grep paintshop "$2" | while read -r path; do
        [ ! -e "$path" ] || echo "$path"
    done)
    [ -z "$left" ] || fail "left after removal: $left"
    ;;
*)
    fail "unknown step $1"
    ;;
esac
