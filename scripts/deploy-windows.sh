#!/usr/bin/env bash
# Gathers a Windows build into a folder that runs without Qt installed, and
# zips it: the installed program (cmake --install), the Qt and compiler
# libraries it loads (followed through their imports), the Windows platform
# plugin, and the QML modules its views import.
#   scripts/deploy-windows.sh <build dir> <Qt for Windows prefix>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build directory}
qt=${2:?Qt prefix}
stage="$build/deploy/vesk-tavrel"
zip_file="$build/vesk-tavrel-windows-x64.zip"

rm -rf "$stage" "$zip_file"
cmake --install "$build" --prefix "$stage" >/dev/null

# Where Qt finds its plugins and QML modules: beside the program.
printf '[Paths]\nPrefix=.\nPlugins=plugins\nQmlImports=qml\nTranslations=translations\n' > "$stage/qt.conf"
mkdir -p "$stage/plugins/platforms" "$stage/translations"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
# The toolkit's texts in Russian, as the program asks for them.
cp "$qt/translations/qtbase_ru.qm" "$qt/translations/qtdeclarative_ru.qm" "$stage/translations/"

# The QML modules the views import, whole: a module's own imports are found
# by the scanner too.
/usr/lib/qt6/libexec/qmlimportscanner -rootPath src/ui -importPath "$qt/qml" > "$build/qml-imports.json"
python3 - "$build/qml-imports.json" "$qt/qml" "$stage/qml" <<'PY'
import json, os, shutil, sys
imports, qml_root, target = sys.argv[1:]
qml_root = os.path.realpath(qml_root)
paths = sorted({os.path.realpath(i["path"]) for i in json.load(open(imports))
                if i.get("type") == "module" and i.get("path", "").startswith(qml_root)})
kept = [p for p in paths if not any(p != q and p.startswith(q + os.sep) for q in paths)]
for path in kept:
    shutil.copytree(path, os.path.join(target, os.path.relpath(path, qml_root)), dirs_exist_ok=True)
    print("qml:", os.path.relpath(path, qml_root))
PY

# Every library the executables and plugins load, found among Qt's and the
# compiler's; what is in none of them is Windows' own.
python3 - "$stage" "$qt/bin" <<'PY'
import glob, os, re, shutil, subprocess, sys
stage, qt_bin = sys.argv[1:]
search = [qt_bin] + glob.glob("/usr/lib/gcc/x86_64-w64-mingw32/*-posix") + ["/usr/x86_64-w64-mingw32/lib"]
def imports(binary):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", binary], capture_output=True, text=True).stdout
    return re.findall(r"DLL Name: (\S+)", out)
todo = [f for f in glob.glob(os.path.join(stage, "**", "*"), recursive=True)
        if f.lower().endswith((".exe", ".dll"))]
seen = set()
while todo:
    for name in imports(todo.pop()):
        if name.lower() in seen:
            continue
        seen.add(name.lower())
        for folder in search:
            found = os.path.join(folder, name)
            if os.path.isfile(found):
                shutil.copy2(found, os.path.join(stage, name))
                todo.append(os.path.join(stage, name))
                print("dll:", name)
                break
PY

# Without their symbols the libraries are a third of the size; the build
# folder keeps the unstripped ones for debugging.
find "$stage" -iname '*.dll' -o -iname '*.exe' | xargs x86_64-w64-mingw32-strip --strip-unneeded

(cd "$build/deploy" && zip -qr "../$(basename "$zip_file")" vesk-tavrel)
echo "$zip_file"
