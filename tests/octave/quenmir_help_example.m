function code = quenmir_help_example(text)
% QUENMIR_HELP_EXAMPLE  The example of a help text as runnable code: the
% lines after the one that says 'Example' up to the first blank line or the
% 'Building:' line, comments dropped, continuation lines joined.
lines = strsplit(text, "\n");
first = find(~cellfun(@isempty, strfind(lines, 'Example')), 1);
quenmir_check(~isempty(first), 'the help text has no example');
code = '';
for k = first + 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line) || line(1) == '%' || ~isempty(strfind(line, 'Building:'))
        break;
    end
    code = [code ' ' regexprep(line, '%.*$', '') "\n"]; %#ok<AGROW>
end
code = strrep(strrep(code, "...\n", ' '), "\n", ";\n");
end
