#!/usr/bin/env python3
"""Validates every line of OCP output files against the vendored schema (resources/ocp-schema).

Usage: validate-ocp.py SCHEMA_FOLDER FILE...
Each file must hold at least the schema version, the run's start and its end; every line must be
valid. Prints each invalid line with the reason and exits with 1 then."""

import json
import pathlib
import sys

import jsonschema

ROOT_ID = "https://github.com/opencomputeproject/ocp-diag-core/output"


def load_schemas(folder):
    schemas = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        schema = json.loads(path.read_text())
        schemas[schema["$id"]] = schema
    return schemas


def make_validator(schemas):
    root = schemas[ROOT_ID]
    cls = jsonschema.Draft202012Validator
    try:  # jsonschema 4.18 and later resolve references through a registry
        from referencing import Registry, Resource

        registry = Registry().with_resources(
            (uri, Resource.from_contents(schema)) for uri, schema in schemas.items())
        return cls(root, registry=registry)
    except ImportError:  # Debian 12's jsonschema 4.10
        resolver = jsonschema.RefResolver(base_uri=ROOT_ID, referrer=root, store=schemas)
        return cls(root, resolver=resolver)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    validator = make_validator(load_schemas(sys.argv[1]))
    failures = 0
    for name in sys.argv[2:]:
        lines = pathlib.Path(name).read_text().splitlines()
        kinds = set()
        for number, line in enumerate(lines, 1):
            artifact = json.loads(line)
            errors = sorted(validator.iter_errors(artifact), key=lambda e: list(e.path))
            for error in errors:
                failures += 1
                print(f"{name}:{number}: {error.message} at {list(error.absolute_path)}", file=sys.stderr)
            if artifact.get("sequenceNumber") != number - 1:
                failures += 1
                print(f"{name}:{number}: sequenceNumber {artifact.get('sequenceNumber')}", file=sys.stderr)
            kinds.update(artifact.keys())
            kinds.update(artifact.get("testRunArtifact", {}).keys())
        for needed in ("schemaVersion", "testRunStart", "testRunEnd"):
            if needed not in kinds:
                failures += 1
                print(f"{name}: no {needed}", file=sys.stderr)
        print(f"{name}: {len(lines)} lines checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
