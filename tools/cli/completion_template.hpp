// The bash completion script as a template: the script itself, with the
// places the description of the command line fills (completion.cpp):
//
//   {{PROGRAM}}          the program's name, which `complete` binds
//   {{FUNCTION}}         the completion function: the name in shell-word form
//   {{VALUE_OPTIONS}}    every option that takes a value, as a case pattern
//   {{COMMAND_PATTERN}}  the commands, as a case pattern
//   {{COMMANDS}}         the commands, as a quoted word list
//   {{OPTION_VALUES}}    a case line per option that takes a value, by command
//   {{COMMAND_OPTIONS}}  a case line per command: its options and arguments
//
// COMPREPLY is filled a line at a time, so that a file name with a space
// stays one name; bash's readline then quotes it, and puts no space after a
// directory's '/', so that its files can follow.
#pragma once

#include <string_view>

namespace zarn_exchange::tool {

inline constexpr std::string_view COMPLETION_TEMPLATE = R"bash(# shellcheck shell=bash
# bash completion for {{PROGRAM}}; made by the build from the tool's help texts.

# The words of $1 that start with $cur.
{{FUNCTION}}_words() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}

# The files and directories whose names start with $cur, directories with a '/'.
{{FUNCTION}}_files() {
    local name
    local -A folders=()
    # Folders named as compgen names files: '~/dir' stays unexpanded, where
    # [[ -d ]] would find no folder.
    while IFS= read -r name; do
        folders[$name]=1
    done < <(compgen -d -- "$cur")
    COMPREPLY=()
    while IFS= read -r name; do
        [[ -n ${folders[$name]-} ]] && name+=/
        COMPREPLY+=("$name")
    done < <(compgen -f -- "$cur")
    compopt -o filenames 2>/dev/null
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
    return 0
}

{{FUNCTION}}() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    # bash splits --format=json at the '=': its value completes as after --format.
    if [[ $cur == = ]]; then
        cur=''
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    # The command, and how many of its arguments come before the word.
    local command='' given=0 i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        {{VALUE_OPTIONS}})
            i=$((i + 1))
            if [[ ${COMP_WORDS[i]} == = ]]; then i=$((i + 1)); fi ;;
        -*) ;;
        *)
            if [[ -n $command ]]; then
                given=$((given + 1))
            else
                case ${COMP_WORDS[i]} in {{COMMAND_PATTERN}}) command=${COMP_WORDS[i]} ;; esac
            fi ;;
        esac
    done
    case "$command,$prev" in
{{OPTION_VALUES}}    esac
    local options kinds repeated kind=none
    case "$command" in
{{COMMAND_OPTIONS}}    esac
    if ((given < ${#kinds[@]})); then
        kind=${kinds[given]}
    elif ((repeated)); then
        kind=${kinds[-1]}
    fi
    if [[ $cur == -* ]]; then
        {{FUNCTION}}_words "$options"
    elif [[ $kind == commands ]]; then
        {{FUNCTION}}_words {{COMMANDS}}
    elif [[ $kind == files ]]; then
        {{FUNCTION}}_files
    fi
}
complete -F {{FUNCTION}} {{PROGRAM}}
)bash";

}  // namespace zarn_exchange::tool
