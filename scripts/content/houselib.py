"""The house's builder (house.py) as a fresh module, for the generators that build other locations from
its helpers with layout tables of their own (dlc.py, tutorial.py). Each call gives a fresh copy, so one
generator's tables never leak into another's."""
import importlib.machinery
import pathlib
import types


def load_house_builder():
    # Named inside this package, so the copy's own relative imports find the shared helpers.
    loader = importlib.machinery.SourceFileLoader(f"{__package__}._house_copy",
                                                  str(pathlib.Path(__file__).with_name("house.py")))
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    module.__package__ = __package__
    loader.exec_module(module)
    return module
