# The documentation site: the guides (Markdown, read by MyST), the command
# line, the Python reference from the module's docstrings; the C++ reference
# (Doxygen), the schemas and the manual are copied in beside it by
# build_site.py, which runs Sphinx on a staged copy of this folder.
import os

project = "zarn-exchange"
author = "the zarn-exchange maintainers"
copyright = "the zarn-exchange maintainers"
release = os.environ.get("ZARN_EXCHANGE_VERSION", "")
version = release

extensions = ["myst_parser", "sphinx.ext.autodoc"]
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
exclude_patterns = ["examples"]
# Pages link to the copied-in parts (cpp/, schemas/, cli/zarn-exchange.1.html)
# with HTML anchors, which Sphinx leaves as they are; the link checker follows them.
myst_heading_anchors = 3

html_theme = "alabaster"
html_title = f"zarn-exchange {release}"
# Room for a row of nine words and the tool's 80-column help.
html_theme_options = {"page_width": "1160px", "sidebar_width": "230px"}
html_static_path: list[str] = []
html_show_sourcelink = False
# The Python reference is one page with a heading per class; the search finds
# any name, so no index pages.
html_use_index = False
html_domain_indices = False
html_copy_source = False

autodoc_member_order = "groupwise"
autodoc_default_options = {"members": True, "undoc-members": False, "special-members": "__init__"}


def constant_docs() -> dict[str, list[str]]:
    """What each module constant is, from the module's one table of them
    (constants carry no docstring of their own): "NAME" then its indented text."""
    import zarn_exchange

    docs: dict[str, list[str]] = {}
    for line in zarn_exchange._zarn_exchange._CONSTANTS_DOC.splitlines()[1:]:
        if line and not line.startswith(" "):
            docs[line] = []
        elif line and docs:
            docs[list(docs)[-1]].append(line.strip())
    return docs


def show_as_written(app, what, name, obj, options, lines):
    """The module's docstrings are plain text, as help() shows them, not
    reStructuredText: each is shown as written, in a literal block."""
    if what == "data" and name.startswith("zarn_exchange."):
        lines[:] = app.config.zarn_exchange_constants.get(name.removeprefix("zarn_exchange."), lines)
    if lines:
        lines[:] = [".. code-block:: text", ""] + ["    " + line for line in lines] + [""]


def setup(app):
    app.add_config_value("zarn_exchange_constants", constant_docs(), "env")
    app.connect("autodoc-process-docstring", show_as_written)
