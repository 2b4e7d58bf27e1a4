# bash completion for xdlhost: its commands, the options each takes, and
# files or folders where an operand or a value is one.
# tests/shipping/check_option_docs.sh checks that each command offers exactly
# the options host/cli/option_table.cpp gives it, and no option after one that
# takes a value.
_xdlhost() {
  local cur prev command word
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}

  local encoding="-q --quality --option --rows-per-block --page --exact --strip --background --plugin --quiet -v --verbose -h --help"
  command=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      convert|batch|info|help) command=$word; break ;;
    esac
  done

  case $prev in
    -q|--quality|--rows-per-block|--page|-j|--jobs|--option|--shard) return ;;  # a number, KEY=VALUE or K/N
    --plugin|--files-from|--report) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --background) COMPREPLY=($(compgen -W "white black" -- "$cur")); return ;;
    -o|--output-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
  esac

  case $command in
    "")
      COMPREPLY=($(compgen -W "convert batch info help --help --version" -- "$cur")) ;;
    help)
      COMPREPLY=($(compgen -W "convert batch info" -- "$cur")) ;;
    convert|batch)
      if [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
      elif [[ $command == batch ]]; then
        COMPREPLY=($(compgen -W "$encoding -j --jobs -o --output-dir -r --recursive --keep-extension
          --files-from -0 --null --update --report --shard" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "$encoding" -- "$cur"))
      fi ;;
    info)
      COMPREPLY=($(compgen -W "--plugin -h --help" -- "$cur")) ;;
  esac
}
complete -o filenames -F _xdlhost xdlhost
