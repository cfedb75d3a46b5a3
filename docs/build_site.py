"""Builds the documentation site from docs/site and what the build made.

Stages a copy of docs/site with the parts made from the build (each command's
help, the K410 picture, the pages kept elsewhere in the tree), runs Sphinx on
it with warnings as errors, copies in the C++ reference, the manual as HTML and
the schemas, and runs the link checker over the result. Run by the docs target
(docs/CMakeLists.txt); any warning or broken link fails it.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Where each copied-in page of the tree lands, and the links into the tree it
# holds, as they read in the site.
TREE_PAGES = {"docs/compatibility.md": "compatibility.md", "CHANGELOG.md": "changelog.md"}
TREE_LINKS = {"../CHANGELOG.md": "changelog.md", "docs/compatibility.md": "compatibility.md"}
TREE_IMAGES = {"docs/explorer.png": "images/explorer.png"}
HELP_MARKER = "<!-- each command's help -->"


def fail(message: str) -> None:
    sys.exit(f"build_site.py: {message}")


def run(command: list[str], **options) -> subprocess.CompletedProcess:
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != 0:
        fail(f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def commands_of(tool: str) -> list[str]:
    """The commands the tool's help lists under "Commands:"."""
    text = run([tool, "help"]).stdout
    listing = text.split("\nCommands:\n", 1)
    if len(listing) != 2:
        fail(f"{tool} help lists no commands")
    names = []
    for line in listing[1].splitlines():
        if not line.strip():
            break
        found = re.match(r"  ([a-z-]+)  ", line)
        if found:
            names.append(found.group(1))
    return names


def command_line_page(template: str, tool: str) -> str:
    if HELP_MARKER not in template:
        fail(f"command-line.md has no line {HELP_MARKER}")
    sections = []
    for name in commands_of(tool):
        text = run([tool, "help", name]).stdout
        sections.append(f"## `{name}`\n\n```text\n$ zarn-exchange help {name}\n{text}```\n")
    program = run([tool, "--help"]).stdout
    sections.insert(0, f"## `zarn-exchange`\n\n```text\n$ zarn-exchange --help\n{program}```\n")
    return template.replace(HELP_MARKER, "\n".join(sections))


def stage(source: Path, root: Path, tool: str, staged: Path) -> None:
    shutil.rmtree(staged, ignore_errors=True)
    shutil.copytree(source, staged)
    for tree_path, page in TREE_PAGES.items():
        text = (root / tree_path).read_text(encoding="utf-8")
        for link, target in TREE_LINKS.items():
            text = text.replace(f"]({link})", f"]({target})")
        (staged / page).write_text(text, encoding="utf-8")
    for tree_path, image in TREE_IMAGES.items():
        (staged / image).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(root / tree_path, staged / image)
    # The K410 layout's logical tiles on their physical tiles, whole and (to be
    # read at a page's width) its first 16 positions.
    for name, window in (("k410-logical.svg", []), ("k410-logical-0-15.svg", ["--positions", "0..15"])):
        picture = run([tool, "map", "--metric", "logical", "--format", "svg", "--labels", *window]).stdout
        (staged / "images" / name).write_text(picture, encoding="utf-8")
    page = staged / "command-line.md"
    page.write_text(command_line_page(page.read_text(encoding="utf-8"), tool), encoding="utf-8")


def copy_in(site: Path, doxygen_html: Path, manual: Path, schemas: Path, listing: Path) -> None:
    shutil.copytree(doxygen_html, site / "cpp")
    (site / "cli").mkdir(exist_ok=True)
    html = run(["mandoc", "-T", "html", "-W", "warning,stop", str(manual)]).stdout
    (site / "cli" / "zarn-exchange.1.html").write_text(html, encoding="utf-8")
    shutil.copytree(schemas, site / "schemas")
    # A schema shipped but not listed on the schemas page would be unreachable.
    page = listing.read_text(encoding="utf-8")
    unlisted = [s.name for s in sorted(schemas.glob("*.schema.json")) if f"schemas/{s.name}" not in page]
    if unlisted:
        fail(f"{listing.name} does not link {', '.join(unlisted)}")


def check_python_reference(site: Path, environment: dict[str, str]) -> None:
    """The Python reference documents each public name of the built module."""
    names = run([sys.executable, "-c", "import zarn_exchange as m; "
                 "import types; print(m.__file__); print(*(n for n, v in vars(m).items() "
                 "if not n.startswith('_') and not isinstance(v, types.ModuleType)))"],
                env=environment).stdout.splitlines()
    if len(names) != 2 or names[0] == "None":
        fail(f"the built module was not found on {environment['PYTHONPATH']}")
    page = (site / "python-api.html").read_text(encoding="utf-8")
    missing = [n for n in names[1].split() if f'id="zarn_exchange.{n}"' not in page]
    if missing:
        fail(f"the Python reference lacks {', '.join(missing)}: each needs a docstring")


def check_links(site: Path, settings: Path) -> None:
    """Every link between the site's pages, and each anchor a link names.

    Run as root, linkchecker reads as the user nobody, who may not enter the
    build's folder: it checks a copy that anyone can read."""
    with tempfile.TemporaryDirectory(prefix="zarn-exchange-site-") as folder:
        copy = Path(folder) / "site"
        shutil.copytree(site, copy)
        shutil.copyfile(settings, Path(folder) / "linkcheckerrc")
        for path in [Path(folder), *copy.rglob("*")]:
            path.chmod(0o755 if path.is_dir() else 0o644)
        run(["linkchecker", "--no-status", "--config", str(Path(folder) / "linkcheckerrc"),
             str(copy / "index.html")])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, required=True, help="the source tree")
    parser.add_argument("--tool", required=True, help="the zarn-exchange the build made")
    parser.add_argument("--manual", type=Path, required=True, help="its man page")
    parser.add_argument("--python-path", required=True, help="the folder that holds the built module")
    parser.add_argument("--doxygen-html", type=Path, required=True, help="Doxygen's HTML output")
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", type=Path, required=True, help="a folder for the staged sources")
    parser.add_argument("--site", type=Path, required=True, help="the site's folder, made anew")
    options = parser.parse_args()

    staged = options.work / "source"
    stage(options.root / "docs" / "site", options.root, options.tool, staged)
    shutil.rmtree(options.site, ignore_errors=True)
    environment = dict(os.environ, PYTHONPATH=options.python_path,
                       ZARN_EXCHANGE_VERSION=options.version)
    run([sys.executable, "-m", "sphinx", "-W", "--keep-going", "-E", "-q", "-b", "html",
         "-d", str(options.work / "doctrees"), str(staged), str(options.site)], env=environment)
    check_python_reference(options.site, environment)
    copy_in(options.site, options.doxygen_html, options.manual, options.root / "schemas",
            staged / "schemas.md")
    check_links(options.site, options.root / "docs" / "linkcheckerrc")
    print(f"the site is in {options.site}")


if __name__ == "__main__":
    main()
