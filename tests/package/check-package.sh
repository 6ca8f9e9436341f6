#!/bin/sh
# Builds the Debian package and checks it: the files it installs, the dependencies Debian's
# own resolution gave it, that its tavo-decode (unpacked into a scratch folder) decodes
# the sample log and the sample recording, that a package built without the presets
# saves a screenshot where the user may write, and that lintian finds no error.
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
"$scratch/root/usr/bin/tavo-decode" --text \
    "$scratch/root/usr/share/doc/tavo-decoder/examples/beacon-pass.ogg" > "$scratch/pass.txt"
printf 'QZ0SAT BCDTMULKCPQ\r\nQZ0SAT ABCDEFGHIJK\r\nQZ0SAT ZBCAAQDEFGH\r\n' | diff -u - "$scratch/pass.txt"
"$scratch/root/usr/bin/tavo-decode" --version

echo "== a package built without the presets, S pressed by a user who is not root"
# Configured as a plain cmake line would be: no install prefix given, so the program
# cannot take its folder from the build; it must find it from where it runs.
plain=build/package-without-presets
cmake -S . -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=OFF \
    -DTAVO_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$plain" --target package -j2 > "$scratch/plain-build.log" ||
    { tail -n 40 "$scratch/plain-build.log"; exit 1; }
mkdir "$scratch/plain" "$scratch/home"
cp tests/package/press-screenshot-button.sh "$scratch/"
dpkg -x "$plain"/tavo-decoder_*.deb "$scratch/plain"
chmod 755 "$scratch"
picture="$scratch/home/Pictures/tavo_$(date +%d%m%Y).png"
run_as_user=""
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$scratch/home"
    run_as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
$run_as_user env -i PATH=/usr/bin:/bin HOME="$scratch/home" QT_QPA_PLATFORM=xcb \
    timeout 120 xvfb-run -a sh "$scratch/press-screenshot-button.sh" \
    "$scratch/plain/usr/bin/tavo-decoder" "$picture"

echo "== lintian"
lintian --fail-on error --allow-root "$deb"
echo "package checked"
