#!/usr/bin/python3
"""Fails on an #include of the reporter that goes against its layers.

The reporter's layers are its libraries, and what each may include is what it links: the
configuration writes, for every folder of src/reporter and tools/reporter that holds a library,
the folders of all the libraries it links (LAYERS, made by cmake/RudevuDidLayers.cmake, which
also fails on a circle). A header of a folder that a file's library does not link is an upward
or sideways include, even when it happens to build; Qt is for the folders that link it, the
print program's headers for none, and the public header includes nothing of the reporter.

usage: check_includes.py SOURCE_DIR LAYERS   check the tree against the link graph
       check_includes.py --self-test         show that a planted upward include is caught
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)
SOURCE = (".h", ".hpp", ".cpp", ".c", ".inc")
ROOTS = ("src/reporter", "tools/reporter")
PUBLIC_HEADER_FOLDER = "src/reporter/include"


def read_layers(path):
    """folder -> the folders (and "Qt") its libraries link."""
    layers = {PUBLIC_HEADER_FOLDER: set()}
    with open(path, encoding="utf-8") as text:
        for line in text:
            if ":" in line:
                folder, links = line.split(":", 1)
                layers[folder.strip()] = set(links.split())
    return layers


def folder_of(path, layers):
    """The deepest folder of `layers` that holds `path` (relative to the source tree)."""
    best = None
    for folder in layers:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def target_of(header, layers):
    """The folder an included header belongs to, "Qt", "driver", or None (system, local)."""
    if header.startswith("reporter/"):
        return folder_of("src/" + header, layers) or "src/" + header
    if re.match(r"Q[A-Za-z]*$|Qt[A-Za-z]*/", header):
        return "Qt"
    if header.split("/")[0] in ("driver", "data", "help"):
        return "driver"
    return None


def violations(source_dir, layers):
    found = []
    for root in ROOTS:
        for folder, _, files in os.walk(os.path.join(source_dir, root)):
            for name in sorted(files):
                if not name.endswith(SOURCE):
                    continue
                relative = os.path.relpath(os.path.join(folder, name), source_dir)
                source = folder_of(relative, layers)
                if source is None:
                    found.append(f"{relative}: a folder without a library of its own")
                    continue
                with open(os.path.join(source_dir, relative), encoding="utf-8",
                          errors="replace") as text:
                    for header in INCLUDE.findall(text.read()):
                        target = target_of(header, layers)
                        if target is None or target == source or target in layers[source]:
                            continue
                        found.append(f"{relative}: {source} does not link {target}, which "
                                     f"{header} belongs to")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as tree:
        def plant(relative, text):
            path = os.path.join(tree, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write(text)

        layers_file = os.path.join(tree, "layers.txt")
        with open(layers_file, "w") as file:
            file.write("src/reporter/base: \n"
                       "src/reporter/capture: src/reporter/base\n"
                       "src/reporter/outputs/web: src/reporter/base src/reporter/capture\n"
                       "src/reporter/outputs/send: src/reporter/base src/reporter/capture "
                       "src/reporter/outputs/web\n"
                       "src/reporter/ui: Qt\n"
                       "tools/reporter: src/reporter/base src/reporter/capture\n")
        layers = read_layers(layers_file)
        plant("src/reporter/capture/stack/tracer.cpp",
              '#include "reporter/base/codecs/crc16.h"\n#include <vector>\n')
        plant("src/reporter/outputs/send/flow.cpp", '#include "reporter/outputs/web/upload.h"\n')
        plant("src/reporter/ui/dialog.cpp", "#include <QWidget>\n")
        plant("tools/reporter/rdtool.cpp", '#include "reporter/capture/stack/tracer.h"\n'
              '#include "local_helper.h"\n')
        if violations(tree, layers):
            print("self-test: allowed includes were refused:", violations(tree, layers))
            return 1
        planted = [("src/reporter/capture/stack/walk.cpp",
                    '#include "reporter/outputs/send/flow.h"\n'),
                   ("src/reporter/outputs/web/upload.cpp",
                    '#include "reporter/outputs/send/flow.h"\n'),
                   ("src/reporter/outputs/web/form.cpp", "#include <QString>\n"),
                   ("src/reporter/base/codecs/crc.cpp", '#include "reporter/capture/x.h"\n'),
                   ("src/reporter/capture/start.cpp", '#include "driver/aplicacao.h"\n'),
                   ("src/reporter/include/rudevudid/rudevudid.h",
                    '#include "reporter/base/codecs/crc16.h"\n'),
                   ("src/reporter/unknown/new.cpp", "#include <vector>\n")]
        for relative, text in planted:
            plant(relative, text)
            if not any(line.startswith(f"{relative}:") for line in violations(tree, layers)):
                print(f"self-test: the planted {relative} was not caught")
                return 1
            os.remove(os.path.join(tree, relative))
    print("self-test: every planted upward include and unknown folder was caught")
    return 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(arguments[0], read_layers(arguments[1]))
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layers" if found else "layers kept")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
