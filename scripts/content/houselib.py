"""The house's builder (house.py) as a fresh module, for the generators that build other locations from
its helpers with layout tables of their own (dlc.py, tutorial.py). Each call gives a fresh copy, so one
generator's tables never leak into another's."""
import importlib.util
import pathlib


def load_house_builder():
    # Named inside this package, so the copy's own relative imports find the shared helpers.
    spec = importlib.util.spec_from_file_location(f"{__package__}._house_copy",
                                                  pathlib.Path(__file__).with_name("house.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
