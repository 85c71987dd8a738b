"""The reader of the struva output XML: table search, result elements, errors."""

import inspect
import io
import xml.etree.ElementTree as ET

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from kelmora import _local
from kelmora.errors import StruvaParsingError
from kelmora.external.struva import struva
from kelmora.external.struva.struva import OutputFileParser

NS = _local.STRUVA_XML_NS


def document(body):
    return io.BytesIO(f'<s:project xmlns:s="{NS}">{body}</s:project>'.encode())


def result(title, columns, rows, tag="result"):
    """A result element: header cells h0.. titled `columns`, rows of cells p0.."""
    head = "".join(f'<s:h{i} t="{c}"/>' for i, c in enumerate(columns))
    body = "".join("<s:row>" + "".join(f'<s:p{i} v="{v}"/>' for i, v in enumerate(r)) + "</s:row>" for r in rows)
    h = f' h="{title}"' if title is not None else ""
    return f"<s:{tag}{h}><s:h>{head}</s:h>{body}</s:{tag}>"


def table(name, *results, inner=""):
    return f'<s:table name="{name}"><s:obj>{"".join(results)}</s:obj>{inner}</s:table>'


REACTIONS = table("Reactions", result("Reactions", ["Name", "Rz"], [["S1", "1.5"], ["S2", "-2"]]))
FORCES = table("2D internal forces", result("Forces", ["Case", "mx"], [["LC1", "3"]]))


def read(body, name, **kw):
    return OutputFileParser.get_result(document(body), name, **kw)


# ----- declarations -------------------------------------------------------------------

def test_members_and_signatures():
    members = [k for k in vars(OutputFileParser) if not k.startswith("__")]
    assert members == ["_NS", "get_result", "_get_table_element", "_result_element_to_dict", "_tag_without_ns"]
    assert OutputFileParser._NS == {"struva": NS}
    assert OutputFileParser.__bases__ == (object,)
    assert OutputFileParser.__module__ == "kelmora.external.struva.struva"
    kinds = {k: type(v).__name__ for k, v in vars(OutputFileParser).items() if not k.startswith("_N")}
    assert kinds["get_result"] == kinds["_get_table_element"] == kinds["_result_element_to_dict"] == "classmethod"
    assert kinds["_tag_without_ns"] == "staticmethod"
    sig = {name: str(inspect.signature(getattr(OutputFileParser, name)))
           for name in ("get_result", "_get_table_element", "_result_element_to_dict", "_tag_without_ns")}
    assert sig == {
        "get_result": "(file: 'BinaryIO', table_name: 'str', *, parent: 'str' = None) -> 'Dict[str, dict]'",
        "_get_table_element": "(file: 'BinaryIO', table_name: 'str', parent: 'str' = None) -> 'ET.Element'",
        "_result_element_to_dict": "(element: 'ET.Element') -> 'Dict[str, list]'",
        "_tag_without_ns": "(elem: 'ET.Element') -> 'str'",
    }
    assert OutputFileParser.get_result.__kwdefaults__ == {"parent": None}
    assert OutputFileParser._get_table_element.__defaults__ == (None,)
    assert list(OutputFileParser.get_result.__func__.__code__.co_varnames)[:1] == ["cls"]
    assert OutputFileParser._result_element_to_dict.__doc__ == (
        "Given an XML element, the content is parsed and returned as dictionary.")
    assert OutputFileParser._get_table_element.__doc__.startswith(
        "Given a result table_name as input, return its equivalent as an XML Element.\n")
    assert OutputFileParser._tag_without_ns.__doc__ is None


# ----- main paths -----------------------------------------------------------------------

def test_reads_a_table_and_puts_the_stream_back():
    stream = document(REACTIONS + FORCES)
    stream.seek(7)
    first = OutputFileParser.get_result(stream, "Reactions")
    assert stream.tell() == 7
    assert first == {"Reactions": {"Name": ["S1", "S2"], "Rz": ["1.5", "-2"]}}
    # A second call searches from the start again.
    assert OutputFileParser.get_result(stream, "2D internal forces") == {"Forces": {"Case": ["LC1"], "mx": ["3"]}}
    assert OutputFileParser.get_result(stream, "Reactions") == first


def test_reads_from_a_file_stream():
    from kelmora.core import File
    data = document(REACTIONS).getvalue()
    with File.from_data(data).open_binary() as stream:
        assert OutputFileParser.get_result(stream, "Reactions")["Reactions"]["Name"] == ["S1", "S2"]
        assert not stream.closed


@pytest.mark.parametrize("body, kw, expected", [
    # Without a parent, the first table of the name to close wins; an inner one closes first.
    (table("T", result("outer", ["a"], [["1"]]), inner=table("T", result("inner", ["a"], [["2"]]))), {}, "inner"),
    (table("T", result("one", ["a"], [])) + table("T", result("two", ["a"], [])), {}, "one"),
    # With a parent, the first table of the name after the parent closed.
    (table("T", result("before", ["a"], [])) + table("P", result("p", ["a"], [])) + table("T", result("after", ["a"], [])),
     {"parent": "P"}, "after"),
    # "" is no parent.
    (table("T", result("one", ["a"], [])), {"parent": ""}, "one"),
    # Tables are found by local name in any namespace, and inside containers.
    (f'<container><table name="T"><s:obj>{result("plain", ["a"], [])}</s:obj></table></container>', {}, "plain"),
])
def test_table_search(body, kw, expected):
    assert list(read(body, "T", **kw)) == [expected]


@pytest.mark.parametrize("body, kw, message", [
    (REACTIONS, {}, "Cannot find table 'T' in output XML"),
    (REACTIONS, {"parent": "P"}, "Cannot find table 'T' in output XML for parent 'P'"),
    # The wanted table exists, but no parent of that name.
    (table("T", result("r", ["a"], [])), {"parent": "P"}, "Cannot find table 'T' in output XML for parent 'P'"),
    # Nested in the parent: it closes before the parent and is passed over.
    (table("P", result("p", ["a"], []), inner=table("T", result("r", ["a"], []))), {"parent": "P"},
     "Cannot find table 'T' in output XML for parent 'P'"),
    # Parent equal to the table name: every such table is a parent.
    (table("T", result("a", ["a"], [])) + table("T", result("b", ["a"], [])), {"parent": "T"},
     "Cannot find table 'T' in output XML for parent 'T'"),
    # The first element to close is never a candidate.
    ('<s:table name="T"/>', {}, "Cannot find table 'T' in output XML"),
    ('<s:table name="T"/>' + REACTIONS, {}, "Cannot find table 'T' in output XML"),
    (table("T"), {}, "No results were found in XML table 'T'."),
    ('<s:x/><s:table name="T"><s:row/></s:table>', {}, "No results were found in XML table 'T'."),
    # obj outside the namespace does not count.
    (f'<s:x/><s:table name="T"><obj>{result("r", ["a"], [])}</obj></s:table>', {},
     "No results were found in XML table 'T'."),
    ('<s:x/>' + table("T", "<s:result h='r'><s:row/></s:result>"), {},
     "No result headers were found in the provided XML table."),
    # One result without header fails the whole call, also after others were read.
    (table("T", result("ok", ["a"], [["1"]]), "<s:result h='bad'/>"), {},
     "No result headers were found in the provided XML table."),
])
def test_parsing_errors(body, kw, message):
    stream = document(body)
    stream.seek(3)
    with pytest.raises(StruvaParsingError) as caught:
        OutputFileParser.get_result(stream, "T", **kw)
    assert caught.value.args == (message,)
    assert type(caught.value) is StruvaParsingError


def test_messages_format_the_values():
    with pytest.raises(StruvaParsingError, match=r"^Cannot find table '7' in output XML for parent '\(1, 2\)'$"):
        read(REACTIONS, 7, parent=(1, 2))


class Unformattable:
    def __format__(self, spec):
        raise LookupError("no text")


@pytest.mark.parametrize("name, parent", [
    (Unformattable(), None), (Unformattable(), 2.5), (Unformattable(), ...), (Unformattable(), Unformattable()),
    ("T", Unformattable()),
])
def test_a_value_that_cannot_be_formatted_fails_the_message(name, parent):
    # The values are formatted in turn, as an f-string does: the first failure is the error.
    with pytest.raises(LookupError, match="^no text$"):
        read(REACTIONS, name, parent=parent)


@pytest.mark.parametrize("data", [b"", b"<a>", b"not xml", b"<a></b>"])
def test_malformed_documents_raise_the_parser_error(data):
    stream = io.BytesIO(data)
    with pytest.raises(ET.ParseError):
        OutputFileParser.get_result(stream, "T")


@pytest.mark.parametrize("results, expected", [
    # Values follow the header order whatever the cell order; missing cells and `v` give None.
    (["<s:r h='r'><s:h><s:h0 t='a'/><s:h1 t='b'/></s:h><s:row><s:p1 v='2'/><s:p0 v='1'/></s:row>"
      "<s:row><s:p1/></s:row><s:row/></s:r>"],
     {"r": {"a": ["1", None, None], "b": ["2", None, None]}}),
    # The later of two cells of one name counts.
    (["<s:r h='r'><s:h><s:h0 t='a'/></s:h><s:row><s:p0 v='1'/><s:p0 v='2'/></s:row></s:r>"], {"r": {"a": ["2"]}}),
    # A header cell without title collects under None; equal titles share one list.
    (["<s:r h='r'><s:h><s:h0/><s:h1 t='x'/><s:h2 t='x'/></s:h><s:row><s:p0 v='1'/><s:p1 v='2'/><s:p2 v='3'/>"
      "</s:row></s:r>"], {"r": {None: ["1"], "x": ["2", "3"]}}),
    # Two header cells of one name: the later title gets the values, the earlier list stays empty.
    (["<s:r h='r'><s:h><s:h0 t='first'/><s:h0 t='second'/></s:h><s:row><s:p0 v='1'/></s:row></s:r>"],
     {"r": {"first": [], "second": ["1"]}}),
    # No `h` attribute: the local name; the same name twice keeps the first place, the later mapping.
    (["<s:alpha><s:h><s:h0 t='a'/></s:h></s:alpha>", "<s:beta h='b'><s:h/></s:beta>",
      "<s:alpha><s:h><s:h0 t='z'/></s:h></s:alpha>"], {"alpha": {"z": []}, "b": {}}),
    # Every "h" of a header cell's name becomes "p": a cell "hh1" labels "pp1".
    (["<s:r h='r'><s:h><s:hh1 t='a'/></s:h><s:row><s:pp1 v='9'/></s:row></s:r>"], {"r": {"a": ["9"]}}),
    # Rows are found in the namespace only.
    (["<s:r h='r'><s:h><s:h0 t='a'/></s:h><row><s:p0 v='1'/></row></s:r>"], {"r": {"a": []}}),
])
def test_result_elements(results, expected):
    assert read("<s:x/>" + table("T", *results), "T") == expected


def test_row_cell_without_column_raises_key_error():
    body = "<s:x/>" + table("T", "<s:r h='r'><s:h><s:h0 t='a'/></s:h><s:row><s:h0 v='1'/></s:row></s:r>")
    with pytest.raises(KeyError) as caught:
        read(body, "T")
    assert caught.value.args == ("h0",)


def test_only_the_first_obj_is_read():
    body = '<s:x/><s:table name="T"><s:obj>' + result("one", ["a"], []) + "</s:obj><s:obj>" + \
        result("two", ["a"], []) + "</s:obj></s:table>"
    assert list(read(body, "T")) == ["one"]


def test_first_leaf_inside_the_wanted_table_is_kept():
    # The document's first element to close is a header cell of the wanted table:
    # the table comes back whole, with that cell's title.
    body = table("T", result("r", ["Name", "Rz"], [["S1", "1"]]))
    assert read(body, "T") == {"r": {"Name": ["S1"], "Rz": ["1"]}}


def test_tables_passed_over_are_emptied():
    stream = document(REACTIONS + table("P", result("p", ["a"], [])) + FORCES)
    found = OutputFileParser._get_table_element(stream, "2D internal forces", "P")
    assert found.get("name") == "2D internal forces" and len(found) == 1


def test_tag_without_ns():
    assert OutputFileParser._tag_without_ns(ET.Element("{a}b}c")) == "c"
    assert OutputFileParser._tag_without_ns(ET.Element("plain")) == "plain"
    with pytest.raises(AttributeError):
        OutputFileParser._tag_without_ns(ET.Comment("x"))


def test_steps_are_reached_through_the_class():
    class Upper(OutputFileParser):
        _NS = {"struva": "urn:other"}

        @staticmethod
        def _tag_without_ns(elem):
            return elem.tag.rpartition("}")[2].lower()

    body = ('<o:doc xmlns:o="urn:other"><o:x/><o:TABLE name="T"><o:obj><o:r h="r"><o:h><o:H0 t="a"/>'
            '</o:h><o:row><o:p0 v="1"/></o:row></o:r></o:obj></o:TABLE></o:doc>')
    assert Upper.get_result(io.BytesIO(body.encode()), "T") == {"r": {"a": ["1"]}}


def test_cast_is_looked_up_in_the_module(monkeypatch):
    monkeypatch.setattr(struva, "cast", lambda typ, value: f"<{value}>")
    assert read("<s:x/>" + table("T", result("r", ["a"], [["1"]])), "T") == {"r": {"<a>": ["1"]}}


def test_iterparse_is_looked_up_in_the_module(monkeypatch):
    calls = []

    class Recording:
        @staticmethod
        def iterparse(*args, **kw):
            calls.append((args, kw))
            return ET.iterparse(*args, **kw)

    monkeypatch.setattr(struva, "ET", Recording)
    output, source = document(REACTIONS), document("")
    assert list(OutputFileParser.get_result(output, "Reactions")) == ["Reactions"]
    assert struva.StruvaAnalysis.get_xml_def_name(source) == ""
    assert calls == [((output,), {"events": ("end",)}), ((source,), {})]


@pytest.mark.parametrize("make", [lambda: 5, lambda: ("end",), lambda: ("end", None, None),
                                  lambda: iter(["end", None, None])])
def test_parser_events_unpack_as_the_host_does(monkeypatch, make):
    try:
        event, elem = make()
    except (TypeError, ValueError) as e:
        expected = (type(e), str(e))

    class Odd:
        @staticmethod
        def iterparse(*args, **kw):
            return iter([("end", ET.Element("x")), ("end", ET.Element("y")), make()])

    monkeypatch.setattr(struva, "ET", Odd)
    for call in (lambda: OutputFileParser.get_result(document(""), "T"),
                 lambda: struva.StruvaAnalysis.get_xml_def_name(document(""))):
        with pytest.raises(expected[0]) as err:
            call()
        assert str(err.value) == expected[1]


def test_parsing_error_is_looked_up_in_the_module(monkeypatch):
    class Other(Exception):
        pass
    monkeypatch.setattr(struva, "StruvaParsingError", Other)
    with pytest.raises(Other, match="^Cannot find table 'T' in output XML$"):
        read(REACTIONS, "T")


@pytest.mark.parametrize("replacement, raised", [
    (lambda text: KeyError, KeyError),  # a class comes back: raised as `raise` raises it
    (lambda text: 5, TypeError),        # not an exception at all
])
def test_parsing_error_raised_as_the_raise_statement_does(monkeypatch, replacement, raised):
    monkeypatch.setattr(struva, "StruvaParsingError", replacement)
    with pytest.raises(raised):
        read(REACTIONS, "T")


def test_parsing_error_is_chained_to_the_exception_being_handled():
    try:
        try:
            raise OSError("first")
        except OSError:
            read(REACTIONS, "T")
    except StruvaParsingError as e:
        assert isinstance(e.__context__, OSError)


# ----- steps replaced in a subclass; where the stream is left ------------------------------

def led_document(body):
    """A document whose first element is a leaf outside any table."""
    return io.BytesIO(f'<s:doc xmlns:s="{NS}"><s:x/>{body}</s:doc>'.encode())


TWO_RESULTS = ('<s:table name="T"><s:obj><s:r h="a"><s:h><s:h0 t="c"/></s:h><s:row><s:p0 v="1"/></s:row></s:r>'
               '<s:r h="b"><s:h><s:h0 t="c"/></s:h></s:r></s:obj></s:table>')


@pytest.mark.parametrize("kw, passed", [({}, None), ({"parent": "P"}, "P"), ({"parent": ""}, "")])
def test_table_search_gets_three_positional_arguments(kw, passed):
    calls = []

    class Recording(OutputFileParser):
        @classmethod
        def _get_table_element(cls, *args, **kwargs):
            calls.append((args[1:], kwargs))
            return super()._get_table_element(args[0], "T")

    stream = led_document(TWO_RESULTS)
    assert Recording.get_result(stream, "T", **kw) == {"a": {"c": ["1"]}, "b": {"c": []}}
    assert calls == [(("T", passed), {})]


@pytest.mark.parametrize("none_at, outcome", [
    ("b", StruvaParsingError("No results were found in XML table 'T'.")),
    ("a", {"a": None, "b": {"c": []}}),
])
def test_only_the_last_result_mapping_decides_about_no_results(none_at, outcome):
    class Partial(OutputFileParser):
        @classmethod
        def _result_element_to_dict(cls, element):
            if element.get("h") == none_at:
                return None
            return super()._result_element_to_dict(element)

    stream = led_document(TWO_RESULTS)
    stream.seek(4)
    if isinstance(outcome, Exception):
        with pytest.raises(StruvaParsingError) as caught:
            Partial.get_result(stream, "T")
        assert caught.value.args == outcome.args and stream.tell() != 4
    else:
        assert Partial.get_result(stream, "T") == outcome and stream.tell() == 4


@pytest.mark.parametrize("body, name, error", [
    (TWO_RESULTS, "U", StruvaParsingError),
    ('<s:table name="T"/>', "T", StruvaParsingError),
    ('<s:table name="T"><s:obj><s:r/></s:obj></s:table>', "T", StruvaParsingError),
    ('<s:table name="T"><s:obj><s:r><s:h><s:h0 t="c"/></s:h><s:row><s:h0/></s:row></s:r></s:obj></s:table>', "T",
     KeyError),
])
def test_a_failed_read_leaves_the_stream_where_reading_stopped(body, name, error):
    stream = led_document(body)
    stream.seek(4)
    with pytest.raises(error):
        OutputFileParser.get_result(stream, name)
    assert stream.tell() != 4 and not stream.closed


# ----- generated, truncated and corrupted documents -------------------------------------

def reference_get_result(file, table_name, parent=None):
    """The reader's algorithm in plain Python, as an oracle."""
    pos = file.tell()
    file.seek(0)
    tag = lambda e: e.tag.rpartition("}")[2]
    context = iter(ET.iterparse(file, events=("end",)))
    next(context)
    parent_found = False
    for _, elem in context:
        if tag(elem) == "table":
            if parent:
                if elem.get("name") == parent:
                    parent_found = True
                    elem.clear()
                    continue
                if parent_found and elem.get("name") == table_name:
                    break
            elif elem.get("name") == table_name:
                break
            elem.clear()
    else:
        raise StruvaParsingError(f"Cannot find table '{table_name}' in output XML for parent '{parent}'" if parent
                                 else f"Cannot find table '{table_name}' in output XML")
    ns = {"struva": NS}
    obj = elem.find("struva:obj", ns)
    out, last = {}, None
    for child in obj if obj is not None else ():
        header = child.find("struva:h", ns)
        if header is None:
            raise StruvaParsingError("No result headers were found in the provided XML table.")
        headers = {tag(c).replace("h", "p"): c.get("t") for c in header}
        last = {c.get("t"): [] for c in header}
        for row in child.findall("struva:row", ns):
            values = dict.fromkeys(headers)
            for c in row:
                values[tag(c)] = c.get("v")
            for key, value in values.items():
                last[headers[key]].append(value)
        out[child.attrib.get("h", tag(child))] = last
    if last is None:
        raise StruvaParsingError(f"No results were found in XML table '{table_name}'.")
    file.seek(pos)
    return out


NAMES = st.sampled_from(["T", "P", "Nodes", "x"])


def qualified(draw, local, likely=True):
    """A tag in the struva namespace (mostly, when `likely`) or without one."""
    return f"{{{NS}}}{local}" if draw(st.booleans()) or (likely and draw(st.booleans())) else local


def maybe(draw, attrs, key, values):
    if draw(st.booleans()):
        attrs[key] = draw(values)
    return attrs


@st.composite
def result_elements(draw):
    element = ET.Element(qualified(draw, draw(st.sampled_from(["result", "r", "h"]))),
                         maybe(draw, {}, "h", NAMES))
    if draw(st.integers(0, 5)):
        header = ET.SubElement(element, qualified(draw, "h"))
        for cell in draw(st.lists(st.sampled_from(["h0", "h1", "h2", "hh"]), max_size=3)):
            ET.SubElement(header, qualified(draw, cell), maybe(draw, {}, "t", st.sampled_from(["a", "b", "a b"])))
    for _ in range(draw(st.integers(0, 3))):
        row = ET.SubElement(element, qualified(draw, "row"))
        for cell in draw(st.lists(st.sampled_from(["p0", "p1", "p2", "pp", "h0"]), max_size=3)):
            ET.SubElement(row, qualified(draw, cell, likely=False), maybe(draw, {}, "v", NAMES))
    return element


@st.composite
def tables(draw, depth=0):
    name = draw(st.sampled_from(["T", "T", "P", "Nodes"]))
    table = ET.Element(qualified(draw, "table"), {"name": name} if draw(st.integers(0, 4)) else {})
    if draw(st.integers(0, 4)):
        obj = ET.SubElement(table, qualified(draw, "obj"))
        obj.extend(draw(st.lists(result_elements(), min_size=draw(st.integers(0, 1)), max_size=3)))
    if depth < 2 and draw(st.integers(0, 3)) == 0:
        table.extend(draw(st.lists(tables(depth + 1), max_size=2)))
    return table


@st.composite
def elements(draw):
    kind = draw(st.sampled_from(["table", "table", "container", "leaf", "def"]))
    if kind == "table":
        return draw(tables())
    if kind == "container":
        container = ET.Element(qualified(draw, "container"))
        container.extend(draw(st.lists(tables(), max_size=3)))
        return container
    if kind == "def":
        return ET.Element(qualified(draw, "def"), maybe(draw, {}, "uri", NAMES))
    return ET.Element(qualified(draw, "x"))


@st.composite
def documents(draw):
    root = ET.Element(f"{{{NS}}}project")
    if draw(st.integers(0, 3)):
        ET.SubElement(root, f"{{{NS}}}x")
    root.extend(draw(st.lists(elements(), min_size=1, max_size=4)))
    data = ET.tostring(root)
    damage = draw(st.sampled_from(["none", "none", "none", "truncate", "corrupt"]))
    if damage == "truncate" and data:
        data = data[:draw(st.integers(0, len(data) - 1))]
    elif damage == "corrupt" and data:
        at = draw(st.integers(0, len(data) - 1))
        data = data[:at] + bytes([draw(st.integers(0, 255))]) + data[at + 1:]
    return data


def outcome(call, data, *args, **kw):
    stream = io.BytesIO(data)
    stream.seek(len(data) // 2)
    try:
        return "ok", call(stream, *args, **kw), stream.tell()
    except (StruvaParsingError, ET.ParseError, KeyError) as exc:
        return type(exc), exc.args[:1] if not isinstance(exc, ET.ParseError) else None, None


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(documents(), st.sampled_from(["T", "T", "Nodes"]), st.sampled_from([None, None, "", "P", "T"]))
def test_reader_on_generated_documents(data, table_name, parent):
    got = outcome(OutputFileParser.get_result, data, table_name, parent=parent)
    assert got == outcome(reference_get_result, data, table_name, parent)
    if got[0] == "ok":
        assert got[2] == len(data) // 2


@settings(max_examples=300, deadline=None)
@given(documents())
def test_definition_name_on_generated_documents(data):
    def reference(stream):
        pos = stream.tell()
        stream.seek(0)
        name = ""
        for _, elem in ET.iterparse(stream):
            if elem.tag == f"{{{NS}}}def":
                name = elem.get("uri", "")
        stream.seek(pos)
        return name

    got = outcome(struva.StruvaAnalysis.get_xml_def_name, data)
    assert got == outcome(reference, data)
    assert got[0] in ("ok", ET.ParseError)


# ----- reference counts ------------------------------------------------------------------

BIG = document(REACTIONS + table("P", result("p", ["a"], [])) + FORCES).getvalue()


def _leak_read():
    OutputFileParser.get_result(io.BytesIO(BIG), "2D internal forces", parent="P")


def _leak_errors():
    for body, name in ((REACTIONS, "T"), (table("T"), "T"), ("<s:x/>" + table("T", "<s:r/>"), "T"),
                       ("<s:x/>" + table("T", "<s:r h='r'><s:h><s:h0 t='a'/></s:h><s:row><s:h0/></s:row></s:r>"),
                        "T")):
        try:
            read(body, name, parent="P" if name == "x" else None)
        except (StruvaParsingError, KeyError):
            pass
    try:
        OutputFileParser.get_result(io.BytesIO(b"<a"), "T")
    except ET.ParseError:
        pass


class _Lower(OutputFileParser):
    @staticmethod
    def _tag_without_ns(elem):
        return elem.tag.rpartition("}")[2].lower()


def _leak_replaced_steps():
    saved = struva.cast
    struva.cast = lambda typ, value: value
    try:
        _Lower.get_result(io.BytesIO(BIG), "Reactions")
        _Lower.get_result(document("<s:x/>" + table("T", "<s:r><s:h><s:h0 t='a'/></s:h><s:row><s:p0/></s:row></s:r>")),
                          "T")
    finally:
        struva.cast = saved


def _leak_unformattable():
    for parent in (2.5, Unformattable()):
        pytest.raises(LookupError, read, REACTIONS, Unformattable(), parent=parent)


def _leak_reader_overrides():
    class Partial(OutputFileParser):
        @classmethod
        def _result_element_to_dict(cls, element):
            return None

    try:
        Partial.get_result(led_document(TWO_RESULTS), "T")
    except StruvaParsingError:
        pass


LEAK_CASES = [_leak_read, _leak_errors, _leak_replaced_steps, _leak_unformattable, _leak_reader_overrides]
