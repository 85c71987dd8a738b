# Factories: each returns a fresh value to put into m._nodes.
import collections, enum, math, sys

class Obj:
    def __init__(self, form): self.form = form
    def _serialize(self): return self.form() if callable(self.form) else self.form

class S(str): pass
class I(int): pass
class F(float): pass
class T(tuple): pass
class L(list): pass
class D(dict): pass
class IE(enum.IntEnum):
    A = 1
class FE(float, enum.Enum):
    X = 1.5
class SE(str, enum.Enum):
    Q = "q"
class DItems(dict):
    def items(self): return [("x", 1), ("y", 2)]
class DBad(dict):
    def items(self): return [("x", 1, 2)]
class LIter(list):
    def __iter__(self): return iter([9, 9])
class Self:
    def _serialize(self): return self
class Back:
    def __init__(self, holder, key): self.holder, self.key = holder, key
    def _serialize(self):
        self.holder[self.key] = 1
        return self.holder
class Clear:
    def __init__(self, holder): self.holder = holder
    def _serialize(self):
        self.holder.clear()
        return {"c": 1}
class Grow:
    def __init__(self, holder): self.holder = holder
    def _serialize(self):
        if len(self.holder) < 5: self.holder.append(Grow(self.holder))
        return len(self.holder)
class DGrow:
    def __init__(self, holder): self.holder = holder
    def _serialize(self):
        self.holder["new%d" % len(self.holder)] = 1
        return 0
class Swap:
    def __init__(self, holder, key): self.holder, self.key = holder, key
    def _serialize(self):
        self.holder[self.key] = "swapped"
        return "me"

def back_list():
    l = []; l.append(Back(l, 0)); return l
def back_dict():
    d = {}; d["k"] = Back(d, "k"); return d
def back_list_nested():
    l = [1, 2]; l.append([Back(l, 0)]); return l
def clear_list():
    l = []; l += [1, Clear(l), 3]; return l
def clear_dict():
    d = {"a": 1}; d["b"] = Clear(d); d["c"] = 3; return d
def grow_list():
    l = []; l.append(Grow(l)); return l
def grow_dict():
    d = {}; d["a"] = DGrow(d); return d
def swap_dict():
    d = {"a": 1}; d["b"] = Swap(d, "c"); d["c"] = 2; return d
def swap_list():
    l = [1]; l.append(Swap(l, 2)); l.append(5); return l
def deep(n, leaf=1):
    v = leaf
    for _ in range(n): v = [v]
    return v
def deep_obj(n):
    v = 1
    for _ in range(n): v = Obj([v])
    return v
def shared():
    o = Obj({"s": 1}); return [o, o, {"x": o}]

CASES = {
    "plain": lambda: {"a": 1, "b": [1.5, "x", None, True]},
    "surrogate": lambda: ["\ud800", "a\udfffb", {"\ud83d": "\ude00"}],
    "nonascii": lambda: ["é\u2603\U0001F600"],
    # A high surrogate directly followed by a low one comes back as one code point.
    "surrogate_pairs": lambda: ["\ud83d\ude00", "x\ud83d\ude00y", "\ud800\ud800\udc00", "\ud800\udc00\udc00",
                                "\udc00\ud800", "\ud83d", "\U0001F600\ud83d\ude00", "é\udbff\udfff",
                                S("\ud83d\ude00"), SE.Q, "\ud83d\ude00" * 3],
    "surrogate_pair_keys": lambda: {"\ud83d\ude00": 1, "k\ud800\udc00": [2], S("\udbff\udfff"): {"\ud83d\ude00": 3}},
    "surrogate_pair_keys_meet": lambda: {"\ud83d\ude00": 1, "a": 2, "\U0001F600": 3},
    "surrogate_pair_in_forms": lambda: Obj({"n": Obj("\ud83d\ude00"), "\ud83d\ude00": ("\ud83d\ude00",)}),
    "int_keys": lambda: {1: "a", -5: "b", 10**30: "c"},
    "float_keys": lambda: {1.5: 1, 1e16: 2, 0.1: 3, -0.0: 4, float("nan"): 5, float("inf"): 6, float("-inf"): 7},
    "bool_none_keys": lambda: {True: 1, False: 2, None: 3},
    "str_sub_keys": lambda: {S("k"): S("v")},
    "int_sub_keys": lambda: {I(3): 1, IE.A: 2},
    "float_sub_keys": lambda: {F(2.5): 1, FE.X: 2},
    "strenum_keys": lambda: {SE.Q: SE.Q},
    "dup_keys": lambda: {1: "a", "1": "b", 1.0: "c"},
    "dup_keys2": lambda: {True: "a", "true": "b"},
    "tuple_key": lambda: {(1, 2): 3},
    "bytes_key": lambda: {b"x": 3},
    "tuples": lambda: (1, (2, (3,)), T((4, 5))),
    "subclasses": lambda: [S("s"), I(7), F(1.25), IE.A, FE.X, SE.Q, L([1, 2]), D(a=1), T()],
    "bool_sub": lambda: [True, False, I(0)],
    "specials": lambda: [float("nan"), float("inf"), -float("inf"), F("nan"), F("-inf"), -0.0, 1e308, 5e-324],
    "bigint": lambda: [2**63, -(2**63) - 1, 2**200, I(2**100)],
    "hugeint": lambda: [10**5000],
    "ordered": lambda: collections.OrderedDict([("b", 1), ("a", 2)]),
    "defaultdict": lambda: collections.defaultdict(int, {"z": 1}),
    "ditems": lambda: DItems(q=1),
    "dbad": lambda: DBad(q=1),
    "liter": lambda: LIter([1, 2, 3]),
    "empty": lambda: [[], {}, (), L(), D(), ""],
    "bytes_val": lambda: [b"abc"],
    "set_val": lambda: [{1}],
    "no_serialize": lambda: [object()],
    "obj_forms": lambda: [Obj({"a": Obj((1, 2)), "b": [Obj("x"), Obj(None)]})],
    "obj_returns_tuple_key": lambda: Obj({(1,): 2}),
    "self": lambda: Self(),
    "back_list": back_list,
    "back_dict": back_dict,
    "back_list_nested": back_list_nested,
    "clear_list": clear_list,
    "clear_dict": clear_dict,
    "grow_list": grow_list,
    "grow_dict": grow_dict,
    "swap_dict": swap_dict,
    "swap_list": swap_list,
    "deep150": lambda: deep(150),
    "deep250": lambda: deep(250),
    "deep_obj250": lambda: deep_obj(250),
    "deep_huge": lambda: deep(5000),
    "deep_obj_huge": lambda: deep_obj(3000),
    "shared": shared,
    "circ_list": lambda: (lambda l: (l.append(l), l)[1])([]),
    "circ_dict": lambda: (lambda d: (d.__setitem__("x", d), d)[1])({}),
    "circ_obj": lambda: (lambda o: (setattr(o, "form", [o]), o)[1])(Obj(None)),
}
