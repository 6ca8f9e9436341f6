#!/bin/sh
# Builds the Debian package and checks it: the files it installs, the dependencies Debian's
# own resolution gave it, that its tavo-decode (unpacked into a scratch folder) decodes
# the sample log, and that lintian finds no error.
set -eu
cd "$(dirname "$0")/../.."

cmake --build --preset default --target package
deb=build/default/tavo-decoder_$(sed -n 's/^project(tavo_decoder VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_$(dpkg --print-architecture).deb
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== files in $deb"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' | grep -v '/$' | sort > "$scratch/files"
diff -u tests/package/files.txt "$scratch/files"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for library in libqt6widgets6 libqt6charts6 libqt6multimedia6 libsndfile1 libcurl4; do
    case "$depends" in
        *"$library "*) ;;
        *) echo "the package does not depend on $library"; exit 1 ;;
    esac
done

echo "== the packaged tavo-decode on the sample log"
dpkg -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/tavo-decode" "$scratch/root/usr/share/doc/tavo-decoder/examples/beacon-sample.txt" \
    > "$scratch/sample.csv"
diff -u tests/package/beacon-sample.csv "$scratch/sample.csv"
"$scratch/root/usr/bin/tavo-decode" --version

echo "== lintian"
lintian --fail-on error --allow-root "$deb"
echo "package checked"
