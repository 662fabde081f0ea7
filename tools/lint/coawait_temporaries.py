#!/usr/bin/env python3
"""Finds aggregate temporaries in full-expressions that contain co_await.

g++ 12 destroys some temporaries twice when they live in a full-expression
with a co_await: an aggregate built in place (braced or parenthesised), a
braced list handed to an aggregate parameter, a defaulted aggregate parameter
of a coroutine, and the result of a conditional operator with class-type
operands. A QString inside then loses a reference and its text is freed while
still in use. Name such values in a statement of their own, or give the type
a constructor. (Conditional operators are reported whatever their operand
types.)

Usage: coawait_temporaries.py ROOT [ROOT...]   exit 1 when something is found
"""
import os
import re
import sys

SOURCE_EXT = ('.cpp', '.h')
SKIP_DIRS = {'build', '.git', 'node_modules', '3rdparty'}


def sources(roots):
    for root in roots:
        for base, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith('build')]
            for name in files:
                if name.endswith(SOURCE_EXT):
                    yield os.path.join(base, name)


def strip_comments(text):
    # Keeps line numbers: comments become blanks of the same shape.
    def blank(match):
        return re.sub(r'[^\n]', ' ', match.group(0))
    text = re.sub(r'//[^\n]*', blank, text)
    text = re.sub(r'/\*.*?\*/', blank, text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', lambda m: '"' + ' ' * (len(m.group(0)) - 2) + '"', text)
    return text


def body_after(text, start):
    """The text between the brace at `start` and its partner."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:]


def aggregate_names(texts):
    """Structs and classes declared without constructors or base classes.

    Names are not namespace-aware: a name declared once as an aggregate and
    once with a constructor (in another namespace) is left out."""
    names, others = set(), set()
    for text in texts:
        for match in re.finditer(r'(?<!enum )\b(?:struct|class)\s+(?:Q_DECL_EXPORT\s+|\w+_EXPORT\s+)?(\w+)\s*(final\s*)?([:{])', text):
            name, opener = match.group(1), match.group(3)
            if opener == ':':
                others.add(name)  # has bases; leave it alone rather than guess
                continue
            body = body_after(text, match.end() - 1)
            if (re.search(r'\b(virtual|Q_OBJECT|Q_GADGET)\b', body)
                    or re.search(r'(^|[^\w~])' + re.escape(name) + r'\s*\(', body)  # a constructor
                    or re.search(r'\bprivate\s*:|\bprotected\s*:', body)):
                others.add(name)
                continue
            names.add(name)
    return names - others


def statements_with_co_await(text):
    for match in re.finditer(r'\bco_await\b', text):
        start = text.rfind(';', 0, match.start())
        start = max(start, text.rfind('{', 0, match.start()), text.rfind('}', 0, match.start())) + 1
        i, depth = match.end(), 0
        while i < len(text):
            ch = text[i]
            if ch in '([{':
                depth += 1
            elif ch in ')]}':
                depth -= 1
                if depth < 0:
                    break
            elif ch == ';' and depth == 0:
                break
            i += 1
        yield match.start(), text[start:i]


def main(roots):
    texts = {path: strip_comments(open(path, encoding='utf-8', errors='replace').read()) for path in sources(roots)}
    aggregates = aggregate_names(texts.values())
    agg_alt = '|'.join(sorted(map(re.escape, aggregates))) or r'(?!)'
    agg_init = re.compile(r'(?<![\w:.>])(?:\w+::)*(' + agg_alt + r')\s*[{(]')
    braced_arg = re.compile(r'[(,]\s*\{')
    ternary = re.compile(r'\?[^?;]*:')
    defaulted = re.compile(r'QCoro::Task<[^;{()]*>\s*[\w:~]+\s*\(((?:[^;{}()]|\{\s*\}|\([^()]*\))*)\)')
    findings = []
    for path, text in texts.items():
        for offset, stmt in statements_with_co_await(text):
            line = text.count('\n', 0, offset) + 1
            for m in agg_init.finditer(stmt):
                findings.append(f'{path}:{line}: aggregate temporary {m.group(1)} beside co_await')
            if braced_arg.search(stmt):
                findings.append(f'{path}:{line}: braced list argument beside co_await')
            if ternary.search(stmt.replace('::', '  ')):
                findings.append(f'{path}:{line}: conditional operator beside co_await')
        for m in defaulted.finditer(text):
            for param in m.group(1).split(','):
                pm = re.match(r'\s*(?:const\s+)?(?:\w+::)*(\w+)\s+\w+\s*=\s*\{\s*\}', param)
                if pm and pm.group(1) in aggregates:
                    line = text.count('\n', 0, m.start()) + 1
                    findings.append(f'{path}:{line}: coroutine parameter of aggregate type {pm.group(1)} defaults to {{}}')
    for finding in sorted(set(findings)):
        print(finding)
    if findings:
        print(f'{len(set(findings))} aggregate temporaries beside co_await (g++ 12 destroys them twice)', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['.']))
