#!/usr/bin/env python3
"""`setup-inspect manifest` against the package manager's own installer schemas.

Builds the examples, a setup with a Chinese product name and one whose texts
are hostile (quotes, newlines, escape sequences, a version with slashes, a
publisher too long for the schema), one per install scope (user, and either
with its two entries), prints each one's manifest with --url and
validates it against both schemas in data/winget/. Without --url the manifest
lacks only InstallerUrl, and stderr says so; a media folder lacks only
InstallerSha256; an address that is no http(s) URL is refused. An x64 setup
(its programs x86-64) is declared x64, an x86 one x86. With --out-dir the
whole set a submission takes (version, default-locale and installer
manifests) is written and each file validated against its own 1.10.0 schema;
without --license and --description the default locale lacks only those.

Usage: manifest_schema_test.py SETUP_BUILD SETUP_INSPECT EXAMPLES_DIR
"""
import json
import pathlib
import subprocess
import sys
import tempfile

import jsonschema
import yaml

HERE = pathlib.Path(__file__).resolve().parent
SCHEMAS = {
    version: json.loads((HERE / "data" / "winget" / f"manifest.installer.{version}.json").read_text())
    for version in ("1.6.0", "1.10.0")
}

SET_SCHEMAS = {
    kind: json.loads((HERE / "data" / "winget" / f"manifest.{kind}.1.10.0.json").read_text())
    for kind in ("version", "defaultLocale", "installer")
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL", message)


def schema_errors(text):
    document = yaml.safe_load(text)
    errors = {}
    for version, schema in SCHEMAS.items():
        validator = jsonschema.validators.validator_for(schema)(schema)
        errors[version] = sorted(e.message for e in validator.iter_errors(document))
    return document, errors


def run(*args, expect=0):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    check(result.returncode == expect,
          f"{' '.join(map(str, args))}: exit {result.returncode}, expected {expect}\n{result.stderr}")
    return result


def set_errors(path, kind):
    document = yaml.safe_load(path.read_text(encoding="utf-8"))
    schema = SET_SCHEMAS[kind]
    validator = jsonschema.validators.validator_for(schema)(schema)
    return document, sorted(e.message for e in validator.iter_errors(document))


def tiny_program(machine=0x14C):
    """A PE32 program of one section and no resources: enough for the
    builder to give it an icon, as the demo asks; of the given machine type."""
    import struct
    b = bytearray(0x400)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, 0x40)
    struct.pack_into("<IHHIIIHH", b, 0x40, 0x4550, machine, 1, 0, 0, 0, 224, 0x102)
    optional = 0x40 + 24
    struct.pack_into("<H", b, optional, 0x10B)
    struct.pack_into("<II", b, optional + 32, 0x1000, 0x200)  # section and file alignment
    struct.pack_into("<II", b, optional + 56, 0x2000, 0x200)  # size of image, size of headers
    struct.pack_into("<I", b, optional + 92, 16)  # data directories
    section = optional + 224
    b[section:section + 5] = b".text"
    struct.pack_into("<IIII", b, section + 8, 0x200, 0x1000, 0x200, 0x200)
    return bytes(b)


def main():
    build, inspect, examples = (pathlib.Path(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory(prefix="anz-schema-") as work:
        work = pathlib.Path(work)
        runtime = work / "runtime"
        runtime.mkdir()
        for name in ("Setup.exe", "Uninstall.exe"):
            (runtime / name).write_bytes(tiny_program())
        for name in ("unpack.dll", "codec.dll", "music.dll"):
            (runtime / name).write_bytes(b"MZ " + name.encode())
        own = ["--stub", runtime / "Setup.exe", "--helpers", runtime, "--uninstaller", runtime / "Uninstall.exe"]
        runtime64 = work / "runtime-x64"
        runtime64.mkdir()
        for name in ("Setup.exe", "Uninstall.exe", "unpack.dll", "codec.dll", "music.dll"):
            (runtime64 / name).write_bytes(tiny_program(0x8664))
        own64 = ["--stub", runtime64 / "Setup.exe", "--helpers", runtime64, "--uninstaller", runtime64 / "Uninstall.exe"]

        chinese = work / "chinese"
        chinese.mkdir()
        (chinese / "a.txt").write_text("a")
        (chinese / "setup.toml").write_text(
            '[product]\nname = "记事本　专业版"\nversion = "3.2"\nauthor = "北京安装软件有限公司"\n'
            "[uninstaller]\nenabled = true\nname = '卸载 %产品名称%'\nfolder = '操作系统\\默认安装文件夹'\n"
            "[build]\nblock_size = 16384\n"
            "[[files]]\nsource = \"a.txt\"\ndest = '操作系统\\默认安装文件夹'\n", encoding="utf-8")
        hostile = work / "hostile"
        hostile.mkdir()
        (hostile / "a.txt").write_text("a")
        (hostile / "setup.toml").write_text(
            '[product]\nname = "A \\"quoted\\": name\\n# Installers: []\\u001b[2J"\nversion = "1.0/beta:2 \\\\ x"\n'
            'author = "' + "发行者" * 100 + '"\n'
            "[uninstaller]\nenabled = true\nname = 'x'\nfolder = '操作系统\\默认安装文件夹'\n"
            "[[files]]\nsource = \"a.txt\"\ndest = '操作系统\\默认安装文件夹'\n", encoding="utf-8")

        scoped = []
        for scope in ("user", "either", "machine"):
            folder = work / f"scope-{scope}"
            folder.mkdir()
            (folder / "a.txt").write_text("a")
            (folder / "setup.toml").write_text(
                f'[product]\nname = "范围 {scope}"\nversion = "1.0"\nauthor = "Anzhuang"\n[build]\nscope = "{scope}"\n'
                "[uninstaller]\nenabled = true\nname = 'x'\nfolder = '操作系统\\默认安装文件夹'\n"
                "[[files]]\nsource = \"a.txt\"\ndest = '操作系统\\默认安装文件夹'\n", encoding="utf-8")
            scoped.append(folder / "setup.toml")

        setups = {}
        for manifest in sorted(examples.glob("*/setup.toml")) + [chinese / "setup.toml", hostile / "setup.toml"] + scoped:
            name = manifest.parent.name
            setups[name] = work / f"{name} setup.exe"
            run(build, manifest, "-o", setups[name], *own)

        for name, setup in setups.items():
            url = f"https://example.com/downloads/{name}%20setup.exe"
            result = run(inspect, "manifest", setup, "--url", url)
            document, errors = schema_errors(result.stdout)
            for version, messages in errors.items():
                check(messages == [], f"{name}: schema {version}: {messages}\n{result.stdout}")
            check(result.stderr == "", f"{name}: stderr with --url: {result.stderr}")
            installers = document.get("Installers") or [{}]
            check(installers[0].get("InstallerUrl") == url, f"{name}: InstallerUrl {installers[0].get('InstallerUrl')}")
            check(all(c["ReturnResponse"] != "installFailed" for c in document["ExpectedReturnCodes"]),
                  f"{name}: installFailed is no word of the schema")
            check({"InstallerReturnCode": 1618, "ReturnResponse": "installInProgress"} in document["ExpectedReturnCodes"],
                  f"{name}: 1618 (another run of the product) is not declared installInProgress")

            bare = run(inspect, "manifest", setup)
            _, errors = schema_errors(bare.stdout)
            for version, messages in errors.items():
                # once per installer entry: a setup of both scopes has two
                check(messages and set(messages) == {"'InstallerUrl' is a required property"},
                      f"{name}: schema {version} without --url: {messages}")
            check("not complete" in bare.stderr and "InstallerUrl" in bare.stderr and "--url" in bare.stderr,
                  f"{name}: stderr without --url: {bare.stderr!r}")

        # The hostile texts arrive as they were, as values, and add no key.
        document, _ = schema_errors(run(inspect, "manifest", setups["hostile"], "--url", "https://x.test/a").stdout)
        entry = document["AppsAndFeaturesEntries"][0]
        check(entry["DisplayName"] == 'A "quoted": name\n# Installers: []\x1b[2J1.0/beta:2 \\ x',
              f"hostile DisplayName {entry['DisplayName']!r}")
        check(len(entry["Publisher"]) == 256, f"hostile Publisher cut to {len(entry['Publisher'])} characters")
        check(document["PackageVersion"] == "1.0beta2  x", f"hostile PackageVersion {document['PackageVersion']!r}")
        check(len(document["Installers"]) == 1, f"hostile Installers {document['Installers']!r}")
        chinese_document, _ = schema_errors(run(inspect, "manifest", setups["chinese"], "--url", "https://x.test/a").stdout)
        check(chinese_document["PackageIdentifier"] == "北京安装软件有限公司.记事本专业版",
              f"chinese PackageIdentifier {chinese_document['PackageIdentifier']!r}")

        # One installer entry per scope the setup supports: the only scope
        # without a switch, both with the switch that selects each; no
        # elevation stated for the user's.
        expected = {
            "scope-user": [("user", "/S", None)],
            "scope-machine": [("machine", "/S", "elevatesSelf")],
            "scope-either": [("machine", "/S /ALLUSERS", "elevatesSelf"), ("user", "/S /CURRENTUSER", None)],
            "demo": [("machine", "/S", "elevatesSelf")],
        }
        for name, entries in expected.items():
            document, _ = schema_errors(run(inspect, "manifest", setups[name], "--url", "https://x.test/a").stdout)
            got = [(i.get("Scope"), i["InstallerSwitches"]["Silent"], i.get("ElevationRequirement"))
                   for i in document["Installers"]]
            check(got == entries, f"{name}: installer entries {got}, expected {entries}")
            for installer in document["Installers"]:
                check(installer.get("InstallerUrl") == "https://x.test/a", f"{name}: an entry without the URL")

        # The architecture is the setup's own: the manifest's build.arch, or
        # --arch over it.
        x64_manifest = chinese / "x64.toml"
        x64_manifest.write_text((chinese / "setup.toml").read_text(encoding="utf-8").replace(
            "[build]\n", '[build]\narch = "x64"\n'), encoding="utf-8")
        arch_setups = {
            "x86": (chinese / "setup.toml", own, []),
            "x64": (x64_manifest, own64, []),
            "x64 by --arch": (chinese / "setup.toml", own64, ["--arch", "x64"]),
            "x86 by --arch": (x64_manifest, own, ["--arch", "x86"]),
        }
        for label, (manifest, runtime_args, extra) in arch_setups.items():
            arch = label[:3]
            setup = work / f"arch-{label}.exe"
            run(build, manifest, "-o", setup, *runtime_args, *extra)
            document, errors = schema_errors(run(inspect, "manifest", setup, "--url", "https://x.test/a").stdout)
            check(errors == {"1.6.0": [], "1.10.0": []}, f"arch {label}: {errors}")
            got = [i.get("Architecture") for i in document["Installers"]]
            check(got == [arch], f"arch {label}: Installers' Architecture {got}")

            # The whole set, each file against its own schema, with one
            # identifier and version throughout.
            out = work / f"set-{label}"
            result = run(inspect, "manifest", setup, "--url", "https://x.test/a", "--out-dir", out,
                         "--license", "Proprietary", "--description", "记事本的专业版")
            check(result.stderr == "", f"set {label}: stderr {result.stderr!r}")
            files = sorted(p.name for p in out.iterdir())
            identifier = "北京安装软件有限公司.记事本专业版"
            expected_files = sorted(f"{identifier}{suffix}.yaml" for suffix in ("", ".locale.zh-CN", ".installer"))
            check(files == expected_files, f"set {label}: files {files}")
            if files != expected_files:
                continue
            documents = {}
            for kind, suffix in (("version", ""), ("defaultLocale", ".locale.zh-CN"), ("installer", ".installer")):
                documents[kind], messages = set_errors(out / f"{identifier}{suffix}.yaml", kind)
                check(messages == [], f"set {label}: {kind}: {messages}")
            check(len({(d["PackageIdentifier"], d["PackageVersion"], d["ManifestVersion"]) for d in documents.values()}) == 1,
                  f"set {label}: the files disagree: {documents}")
            check(documents["version"]["DefaultLocale"] == documents["defaultLocale"]["PackageLocale"],
                  f"set {label}: DefaultLocale {documents['version']['DefaultLocale']}")
            check([i["Architecture"] for i in documents["installer"]["Installers"]] == [arch],
                  f"set {label}: installer Architecture {documents['installer']['Installers']}")
            check(documents["defaultLocale"]["License"] == "Proprietary" and
                  documents["defaultLocale"]["ShortDescription"] == "记事本的专业版",
                  f"set {label}: default locale {documents['defaultLocale']}")
            check(run(inspect, "manifest", setup).stdout.rstrip().endswith("ManifestVersion: 1.6.0"),
                  f"{label}: the installer manifest alone is no longer the 1.6.0 one")

        # Every setup's set, the hostile texts' included, valid file by file.
        for name, setup in setups.items():
            out = work / f"every-set-{name}"
            result = run(inspect, "manifest", setup, "--url", "https://x.test/a", "--out-dir", out,
                         "--license", "Freeware", "--description", "A product")
            written = sorted(out.glob("*.yaml")) if out.exists() else []
            check(len(written) == 3, f"{name}: set of {[p.name for p in written]}")
            for path in written:
                kind = ("installer" if path.name.endswith(".installer.yaml") else
                        "defaultLocale" if ".locale." in path.name else "version")
                _, messages = set_errors(path, kind)
                check(messages == [], f"{name}: {path.name}: {messages}")

        # Without the licence and description the default locale lacks only
        # those, and stderr names them with their options.
        out = work / "set-bare"
        result = run(inspect, "manifest", work / "arch-x86.exe", "--url", "https://x.test/a", "--out-dir", out)
        locale = next(out.glob("*.locale.zh-CN.yaml"), None)
        check(locale is not None, "set-bare: no default-locale manifest")
        if locale is not None:
            _, messages = set_errors(locale, "defaultLocale")
            check(messages == ["'License' is a required property", "'ShortDescription' is a required property"],
                  f"set-bare: {messages}")
        check("--license" in result.stderr and "--description" in result.stderr, f"set-bare: stderr {result.stderr!r}")
        result = run(inspect, "manifest", work / "arch-x86.exe", "--license", "MIT", expect=2)
        check("--out-dir" in result.stderr, f"--license without --out-dir: {result.stderr!r}")

        # A media folder has no single file to hash.
        media = work / "media"
        run(build, chinese / "setup.toml", "-o", media, "--volume-size", "65536", *own)
        result = run(inspect, "manifest", media / "Setup.exe", "--url", "https://x.test/a")
        _, errors = schema_errors(result.stdout)
        for version, messages in errors.items():
            check(messages == ["'InstallerSha256' is a required property"], f"media: schema {version}: {messages}")
        check("InstallerSha256" in result.stderr, f"media: stderr {result.stderr!r}")

        for url in ("ftp://example.com/a.exe", "https://", "https://example.com/a\nb", "example.com/a.exe"):
            result = run(inspect, "manifest", setups["chinese"], "--url", url, expect=2)
            check("--url" in result.stderr and result.stdout == "", f"{url!r}: {result.stderr!r} {result.stdout!r}")

    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
