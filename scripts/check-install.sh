#!/usr/bin/env bash
# What a user of the installed project gets, checked from a fresh build of this tree:
#   1. install into a temporary prefix and check the files are where users look for them;
#   2. run the installed tools once;
#   3. build tests/consumer against the prefix, once as a CMake project (find_package) and once
#      with a plain compiler command from pkg-config, and run both;
#   4. build the Debian package and compare its contents and dependencies with the install;
#   5. render every man page with man -l, without a warning.
# Exits non-zero at the first failure. Needs cmake, g++, pkg-config, dpkg-deb, dpkg-shlibdeps and man
# (scripts/setup.sh installs them).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=2  # the machine is shared: never more

fail() { echo "check-install: FAIL: $*" >&2; exit 1; }
step() { echo "check-install: $*"; }

for tool in cmake cpack pkg-config dpkg-deb dpkg-shlibdeps man lexgrog; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/setup.sh)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mivra-check-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build prefix=$work/prefix
unset DESTDIR  # would move every install below it

step "configure and build (Release, no tests)"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" || { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log"; fail "build"; }

step "install into $prefix"
cmake --install "$build" >"$work/install.log" || fail "install"
# Taken now: cpack's own install rewrites the manifest.
sed "s|^$prefix/||" "$build/install_manifest.txt" | sort >"$work/install.files"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expected=(
  bin/mivraarchiveextract bin/mivraarchivecreate bin/mivraarchivelist bin/mivraarchivecat bin/mivraarchiveconvert bin/mivraarchivemount
  "$libdir/libmivra.a"
  include/mivra/archive/MivraArchiveExtract.hpp
  include/mivra/archive/MivraArchiveCreate.hpp
  include/mivra/archive/MivraArchiveIndex.hpp
  include/mivra/archive/ArchiveFilesystem.hpp
  include/mivra/framework/streams/Stream.hpp
  include/mivra/framework/streams/MemoryStream.hpp
  include/mivra/framework/filesystem/VFS.hpp
  include/mivra/framework/filesystem/SubdirFilesystem.hpp
  include/mivra/framework/date/DateTime.hpp
  include/mivra/framework/http/HttpUtils.hpp
  "$libdir/cmake/mivra/mivraConfig.cmake"
  "$libdir/cmake/mivra/mivraConfigVersion.cmake"
  "$libdir/cmake/mivra/mivraTargets.cmake"
  "$libdir/pkgconfig/mivra.pc"
  share/man/man1/mivraarchiveextract.1
  share/man/man1/mivraarchivecreate.1
  share/man/man1/mivraarchivelist.1
  share/man/man1/mivraarchivecat.1
  share/man/man1/mivraarchiveconvert.1
  share/man/man1/mivraarchivemount.1
)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
for tool in mivraarchiveextract mivraarchivecreate mivraarchivelist mivraarchivecat mivraarchiveconvert mivraarchivemount; do
  [ -x "$prefix/bin/$tool" ] || fail "not executable: bin/$tool"
  [ "$("$prefix/bin/$tool" --version)" = "$tool $project_version" ] || fail "$tool --version does not print '$tool $project_version'"
done
# The tools' own helpers are not part of the library users get.
if find "$prefix" -name '*tool_support*' -o -path '*/include/mivra/tool*' | grep -q .; then
  fail "the tools' internal support library or headers were installed"
fi
# Every header the library's sources include must be installed beside the others.
(cd "$repo/include/mivra" && find . -name '*.hpp' | sed 's|^\./||') | sort >"$work/headers.src"
(cd "$prefix/include/mivra" && find . -type f | sed 's|^\./||') | sort >"$work/headers.installed"
diff -u "$work/headers.src" "$work/headers.installed" || fail "installed headers differ from the library's"
# The package declares no dependency on the date library, so no installed header may need it.
if grep -rlE '#include[[:space:]]*<date/' "$prefix/include"; then
  fail "installed headers include the date library"
fi

step "run the installed tools"
"$prefix/bin/mivraarchivecreate" "$repo/examples/demo" "$work/demo.mivm" demo 1.0.0.1-beta "From the installed tools." \
  || fail "installed mivraarchivecreate"
listing=$("$prefix/bin/mivraarchivelist" "$work/demo.mivm") || fail "installed mivraarchivelist"
guide_size=$(stat -c %s "$repo/examples/demo/docs/guide.txt")
printf '%s\n' "$listing" | grep -qxF "docs/guide.txt"$'\t'"$guide_size" || fail "listing lacks docs/guide.txt: $listing"
"$prefix/bin/mivraarchiveextract" "$work/demo.mivm" "$work/demo-out" >/dev/null || fail "installed mivraarchiveextract"
cmp "$repo/examples/demo/docs/guide.txt" "$work/demo-out/docs/guide.txt" || fail "extracted docs/guide.txt differs"
"$prefix/bin/mivraarchivecat" "$work/demo.mivm" docs/guide.txt >"$work/guide.txt" || fail "installed mivraarchivecat"
cmp "$repo/examples/demo/docs/guide.txt" "$work/guide.txt" || fail "mivraarchivecat printed another docs/guide.txt"
"$prefix/bin/mivraarchiveconvert" "$work/demo.mivm" "$work/demo.tar.gz" || fail "installed mivraarchiveconvert"
tar -tzf "$work/demo.tar.gz" | grep -qxF docs/guide.txt || fail "the converted tar lacks docs/guide.txt"

step "build and run tests/consumer against the installed package"
cmake -S "$repo/tests/consumer" -B "$work/consumer" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer.log" \
  || { cat "$work/consumer.log"; fail "consumer configure"; }
found=$(sed -n 's/^mivra_DIR:PATH=//p' "$work/consumer/CMakeCache.txt")
[ "$found" = "$prefix/$libdir/cmake/mivra" ] || fail "consumer found mivra in '$found', not in the prefix"
cmake --build "$work/consumer" -j "$jobs" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "consumer build"; }
"$work/consumer/mivra_consumer" || fail "consumer run"

step "build and run tests/consumer with pkg-config and a plain compiler command"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
version=$(pkg-config --modversion mivra) || fail "pkg-config does not find mivra in the prefix"
[ "$version" = "$project_version" ] || fail "mivra.pc says version '$version', the project is $project_version"
# Word splitting of pkg-config's output is intended: it is a list of compiler flags.
# shellcheck disable=SC2046
g++ -O1 -o "$work/consumer-pc" "$repo/tests/consumer/main.cpp" $(pkg-config --cflags --libs mivra) \
  >"$work/consumer-pc.log" 2>&1 || { cat "$work/consumer-pc.log"; fail "consumer build with pkg-config"; }
"$work/consumer-pc" || fail "consumer run (pkg-config build)"
unset PKG_CONFIG_PATH

step "build the Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work/deb"
deb=${debs[0]}
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/deb.files"
diff -u "$work/install.files" "$work/deb.files" || fail "the package's files differ from the install's"
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | awk '{ print $1 }')
for dep in libc6 libstdc++6 libfuse3-3 fuse3; do
  printf '%s\n' "$depends_names" | grep -qxF "$dep" || fail "Depends lacks $dep: $depends"
done
[[ $depends != *howardhinnant* ]] || fail "Depends names the date library though no installed header needs it"
for field in Maintainer Description Section; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
step "$(basename "$deb"): $(wc -l <"$work/deb.files") files, Depends: $depends"

step "render the man pages"
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null) || fail "man -l $page"
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
  # NAME must be parseable, or apropos and whatis cannot find the tool.
  lexgrog "$page" >/dev/null || fail "$(basename "$page") has no readable NAME section"
done
step "ok"
