"""The house's builder (scripts/make-house.py) as a module, for the scripts that build other locations from
its helpers with layout tables of their own (make-dlc.py, make-tutorial.py). Each call gives a fresh copy,
so one script's tables never leak into another's."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def load_house_builder():
    mod_def = importlib.util.spec_from_file_location("make_house", os.path.join(HERE, "make-house.py"))
    module = importlib.util.module_from_spec(mod_def)
    mod_def.loader.exec_module(module)
    return module
