"""Makes the explorer page one file: the markup with its style, its script and
the WebAssembly module (gzip, then base64) put in place of their markers. The
module compresses to under a third of its size, which keeps the page small;
the page unpacks it with the browser's DecompressionStream. The gzip stream
carries no time or name, so the same module makes the same page."""
import base64
import gzip
import sys

# The page's size goal: it is downloaded and opened whole.
MAX_PAGE_BYTES = 300_000


def main() -> None:
    html_path, css_path, js_path, module_path, out_path = sys.argv[1:]
    with open(html_path, encoding="utf-8") as f:
        page = f.read()
    with open(css_path, encoding="utf-8") as f:
        style = f.read()
    with open(js_path, encoding="utf-8") as f:
        script = f.read()
    with open(module_path, "rb") as f:
        module = base64.b64encode(gzip.compress(f.read(), compresslevel=9, mtime=0)).decode("ascii")
    for marker, text in (("/*STYLE*/", style), ("/*SCRIPT*/", script), ("MODULE_BASE64", module)):
        if page.count(marker) + script.count(marker) != 1:
            sys.exit(f"make_page.py: {marker} must appear once in the page or its script")
    script = script.replace("MODULE_BASE64", module)
    page = page.replace("/*STYLE*/", style).replace("/*SCRIPT*/", script)
    size = len(page.encode("utf-8"))
    if size >= MAX_PAGE_BYTES:
        sys.exit(f"make_page.py: the page is {size} bytes, over its goal of under {MAX_PAGE_BYTES}")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
