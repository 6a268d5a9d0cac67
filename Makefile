# The two commands of the README. Both set up what is missing first, then build.
BUILD ?= build
SHELL := /bin/bash

.PHONY: run test setup build

setup:
	@./scripts/bootstrap.sh

build: setup
	@./scripts/build.sh $(BUILD)

run: build
	@./scripts/run.sh $(BUILD)

test: build
	@./scripts/test.sh $(BUILD)
