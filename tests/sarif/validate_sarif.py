#!/usr/bin/python3
"""Validates SARIF logs against the SARIF 2.1.0 JSON schema kept beside this script.

Usage: validate_sarif.py LOG...
Prints each schema error with its place in the log; exits 1 when a log is invalid. URI and
date formats are checked too (python3-rfc3987), so an unencoded space in a URI fails.
Run with Debian's /usr/bin/python3, which has python3-jsonschema.
"""
import json
import pathlib
import sys

import jsonschema

schema_path = pathlib.Path(__file__).with_name("sarif-2.1.0-rtm.5.json")
schema = json.loads(schema_path.read_text(encoding="utf-8"))
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema, format_checker=jsonschema.FormatChecker())

invalid = 0
for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as f:
        log = json.load(f)
    errors = sorted(validator.iter_errors(log), key=lambda e: list(map(str, e.absolute_path)))
    for error in errors:
        place = "/".join(str(p) for p in error.absolute_path) or "(root)"
        print(f"{name}: {place}: {error.message}")
    invalid += bool(errors)
sys.exit(1 if invalid else 0)
