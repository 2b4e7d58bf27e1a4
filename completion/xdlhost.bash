# bash completion for xdlhost: its commands, the options each takes, and
# files or folders where an operand or a value is one.
# tests/shipping/check_option_docs.sh checks that each command offers exactly
# the options host/cli/option_table.cpp gives it, and no option after one that
# takes a value.

# COMPREPLY from compgen's lines, one candidate each: a name with spaces
# stays one candidate (COMPREPLY=($(compgen ...)) would split it into words).
_xdlhost_reply() {
  mapfile -t COMPREPLY < <(compgen "$@" -- "$cur")
}

_xdlhost() {
  local cur prev command word
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}

  local encoding="-q --quality --option --rows-per-block --page --exact --strip --background --no-sync --plugin --quiet -v --verbose -h --help"
  command=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      convert|batch|info|help) command=$word; break ;;
    esac
  done

  case $prev in
    -q|--quality|--rows-per-block|--page|-j|--jobs|--option|--shard) return ;;  # a number, KEY=VALUE or K/N
    --plugin|--files-from|--report) _xdlhost_reply -f; return ;;
    --background) _xdlhost_reply -W "white black"; return ;;
    -o|--output-dir) _xdlhost_reply -d; return ;;
  esac

  case $command in
    "")
      _xdlhost_reply -W "convert batch info help --help --version" ;;
    help)
      _xdlhost_reply -W "convert batch info" ;;
    convert|batch)
      if [[ $cur != -* ]]; then
        _xdlhost_reply -f
      elif [[ $command == batch ]]; then
        _xdlhost_reply -W "$encoding -j --jobs -o --output-dir -r --recursive --keep-extension
          --files-from -0 --null --update --report --shard"
      else
        _xdlhost_reply -W "$encoding"
      fi ;;
    info)
      _xdlhost_reply -W "--plugin -h --help" ;;
  esac
}
complete -o filenames -F _xdlhost xdlhost
