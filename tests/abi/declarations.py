"""The public declarations of the headers, one a line, as Clang parses them.

Much of the API is constexpr or inline in the headers and compiled into the
programs that include them, where no ABI check of the shared library sees it;
this listing holds it instead. Each line is one declaration in the namespace
zarn_exchange (not its detail parts): its kind, name and type as written, and
what a program compiled against it depends on (fields in order, enumerators
with their values, constexpr, noexcept). Bodies and initial values are left
out: a change to them is a change of behaviour, which the tests hold.

    declarations.py check CLANG INCLUDE_DIR LISTING
    declarations.py update CLANG INCLUDE_DIR LISTING
"""

import difflib
import json
import pathlib
import subprocess
import sys
import tempfile

HEADER = "zarn_exchange/zarn_exchange.hpp"
COMMENT = (
    "# The public declarations of include/zarn_exchange/, as tests/abi/declarations.py\n"
    "# lists them from Clang's reading of the headers; make abi-baseline writes it.\n"
)


def clang_command(clang, *arguments):
    return [clang, "-std=c++2b", "-stdlib=libc++", "-fsyntax-only", *arguments]


def usable(clang):
    """Whether CLANG with libc++ is there: the headers need std::expected, which
    Clang 16 has only from libc++."""
    with tempfile.TemporaryDirectory() as scratch:
        probe = pathlib.Path(scratch) / "probe.cpp"
        probe.write_text("#include <expected>\n")
        try:
            return subprocess.run(clang_command(clang, str(probe)), capture_output=True).returncode == 0
        except OSError:
            return False


def parse(clang, include_dir):
    """Clang's AST of the namespace zarn_exchange, one tree per opening of it."""
    with tempfile.TemporaryDirectory() as scratch:
        source = pathlib.Path(scratch) / "all.cpp"
        source.write_text(f'#include "{HEADER}"\n')
        dump = subprocess.run(
            clang_command(clang, "-I", include_dir, "-Xclang", "-ast-dump=json",
                          "-Xclang", "-ast-dump-filter=zarn_exchange", str(source)),
            check=True, capture_output=True, text=True).stdout
    decoder = json.JSONDecoder()
    trees, at = [], dump.find("{")
    while at != -1:
        tree, end = decoder.raw_decode(dump, at)
        trees.append(tree)
        at = dump.find("{", end)
    return trees


def flags(node, *names):
    return "".join(f"{name} " for name in names if node.get(name))


def enumerator_value(node):
    for inner in node.get("inner", []):
        if "value" in inner:
            return f" = {inner['value']}"
    return ""


TEMPLATE_PARAMETERS = ("TemplateTypeParmDecl", "NonTypeTemplateParmDecl", "TemplateTemplateParmDecl")


def template_parameter(node):
    name = node.get("name", "")
    if node["kind"] == "TemplateTypeParmDecl":
        return f"{node.get('tagUsed', 'typename')} {name}".strip()
    if node["kind"] == "NonTypeTemplateParmDecl":
        return f"{node['type']['qualType']} {name}".strip()
    return f"template {name}".strip()


def constant_value(node):
    """The value of a constant initialised by a literal, through the casts
    around it; nothing for anything built by code."""
    for inner in node.get("inner", [])[:1]:
        if "value" in inner:
            return f" = {inner['value']}"
        if inner["kind"] == "UnaryOperator" and inner.get("opcode") == "-":
            value = constant_value(inner)
            return f" = -{value[3:]}" if value else ""
        if inner["kind"] in ("ImplicitCastExpr", "ConstantExpr", "CXXConstructExpr",
                             "ExprWithCleanups", "CXXFunctionalCastExpr"):
            return constant_value(inner)
    return ""


def declare(node, depth, lines, access=""):
    """Appends the lines of one declaration and of what it holds."""
    kind = node["kind"]
    pad = "  " * depth
    name = node.get("name", "")
    # A doc comment (`///`), which Clang attaches to the declaration it
    # documents, is no declaration.
    if node.get("isImplicit") or kind == "FullComment":
        return
    if kind == "NamespaceDecl":
        if name in ("", "detail"):
            return
        lines.append(f"{pad}namespace {name}")
        for inner in node.get("inner", []):
            declare(inner, depth + 1, lines)
    elif kind == "CXXRecordDecl":
        if not node.get("completeDefinition"):
            lines.append(f"{pad}{access}{node['tagUsed']} {name} (declared)")
            return
        bases = ", ".join(base["type"]["qualType"] for base in node.get("bases", []))
        lines.append(f"{pad}{access}{node['tagUsed']} {name}" + (f" : {bases}" if bases else ""))
        inner_access = "private " if node["tagUsed"] == "class" else ""
        for inner in node.get("inner", []):
            if inner["kind"] == "AccessSpecDecl":
                inner_access = "" if inner["access"] == "public" else inner["access"] + " "
            else:
                declare(inner, depth + 1, lines, inner_access)
    elif kind in ("ClassTemplateDecl", "FunctionTemplateDecl", "VarTemplateDecl"):
        inners = node.get("inner", [])
        parameters = [template_parameter(inner) for inner in inners
                      if inner["kind"] in TEMPLATE_PARAMETERS]
        lines.append(f"{pad}{access}template <{', '.join(parameters)}>")
        # The pattern: the first declaration after the parameters (and any
        # requires-clause); the instantiations after it are not declarations.
        pattern = next(inner for inner in inners if inner["kind"].endswith("Decl")
                       and inner["kind"] not in TEMPLATE_PARAMETERS)
        declare(pattern, depth + 1, lines)
    elif kind in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl",
                  "CXXConversionDecl"):
        extra = ""
        if node.get("explicitlyDefaulted"):
            extra = " = default"
        elif node.get("explicitlyDeleted"):
            extra = " = delete"
        elif node.get("pure"):
            extra = " = 0"
        lines.append(f"{pad}{access}{flags(node, 'virtual', 'constexpr', 'inline')}"
                     f"{node.get('storageClass', '') + ' ' if node.get('storageClass') else ''}"
                     f"{name}: {node['type']['qualType']}{extra}")
    elif kind == "FriendDecl":
        for inner in node.get("inner", []):
            declare(inner, depth, lines, access + "friend ")
    elif kind in ("VarDecl", "FieldDecl"):
        what = "field " if kind == "FieldDecl" else ""
        storage = node.get("storageClass", "")
        lines.append(f"{pad}{access}{what}{flags(node, 'constexpr', 'inline')}"
                     f"{storage + ' ' if storage else ''}{name}: {node['type']['qualType']}"
                     f"{constant_value(node) if node.get('constexpr') else ''}")
    elif kind == "EnumDecl":
        scoped = f"{node['scopedEnumTag']} " if node.get("scopedEnumTag") else ""
        underlying = node.get("fixedUnderlyingType", {}).get("qualType")
        lines.append(f"{pad}{access}enum {scoped}{name}" + (f" : {underlying}" if underlying else ""))
        for inner in node.get("inner", []):
            if inner["kind"] == "EnumConstantDecl":
                lines.append(f"{pad}  {inner['name']}{enumerator_value(inner)}")
    elif kind in ("TypeAliasDecl", "TypedefDecl"):
        lines.append(f"{pad}{access}using {name} = {node['type']['qualType']}")
    elif kind == "ConceptDecl":
        lines.append(f"{pad}{access}concept {name}")
    elif kind in ("StaticAssertDecl", "UsingDirectiveDecl", "EmptyDecl"):
        pass
    else:
        lines.append(f"{pad}{access}{kind} {name}")


def listing(clang, include_dir):
    lines = []
    for tree in parse(clang, include_dir):
        header = pathlib.Path(tree["loc"].get("file", "?")).name
        lines.append(f"# {header}")
        declare(tree, 0, lines)
    return COMMENT + "\n".join(lines) + "\n"


def main():
    mode, clang, include_dir, path = sys.argv[1:]
    listed = pathlib.Path(path)
    if not usable(clang):
        if mode == "update":
            print(f"no '{clang}' with libc++ to read the headers with", file=sys.stderr)
            return 1
        print(f"skipped: no '{clang}' with libc++ (make test-clang installs them)")
        return 0
    actual = listing(clang, include_dir)
    if mode == "update":
        listed.write_text(actual)
        print(f"wrote the public declarations to {listed}")
        return 0
    expected = listed.read_text() if listed.exists() else ""
    if actual == expected:
        print(f"{actual.count(chr(10)) - 2} lines of declarations, as {listed} lists them")
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        expected.splitlines(True), actual.splitlines(True), str(listed), "the headers"))
    print(f"the headers declare other than {listed} lists: a change of the API. If it is meant,"
          " make abi-baseline writes the listing anew, and the CHANGELOG says what changed"
          " (a removal or change is a new minor version while 0.x)", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
