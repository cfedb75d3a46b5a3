"""Makes the explorer page one file: the markup with its style, its script and
the WebAssembly module (base64) put in place of their markers."""
import base64
import sys


def main() -> None:
    html_path, css_path, js_path, module_path, out_path = sys.argv[1:]
    with open(html_path, encoding="utf-8") as f:
        page = f.read()
    with open(css_path, encoding="utf-8") as f:
        style = f.read()
    with open(js_path, encoding="utf-8") as f:
        script = f.read()
    with open(module_path, "rb") as f:
        module = base64.b64encode(f.read()).decode("ascii")
    for marker, text in (("/*STYLE*/", style), ("/*SCRIPT*/", script), ("MODULE_BASE64", module)):
        if page.count(marker) + script.count(marker) != 1:
            sys.exit(f"make_page.py: {marker} must appear once in the page or its script")
    script = script.replace("MODULE_BASE64", module)
    page = page.replace("/*STYLE*/", style).replace("/*SCRIPT*/", script)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
