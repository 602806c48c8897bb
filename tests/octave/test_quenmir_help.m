% `help quenmir` prints the help file that sits beside the module, and the
% module, not the help file, is what a call runs.
text = evalc('help quenmir');
for needed = {'QUENMIR', 'bodyCount', 'clampDirections', 'bodyPose', '7 x N', 'world-frame', ...
              'constraintGradient', '42N-9', 'translation x, y, z', 'A, C, B', 'explicit zeros', ...
              'Wrong number of parameters', 'quenmir:badType', 'Example'}
    quenmir_check(~isempty(strfind(text, needed{1})), 'help quenmir lacks "%s"', needed{1});
end
where = which('quenmir');
quenmir_check(numel(where) > 4 && strcmp(where(end-3:end), '.mex'), 'quenmir resolves to %s, not the module', where);

% The help text's example runs as written and gives what it says.
lines = strsplit(text, "\n");
first = find(~cellfun(@isempty, strfind(lines, 'Example')), 1);
example = '';
for k = first + 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line) || line(1) == '%' || ~isempty(strfind(line, 'Building:'))
        break;
    end
    example = [example ' ' regexprep(line, '%.*$', '') "\n"]; %#ok<AGROW>
end
eval(strrep(strrep(example, "...\n", ' '), "\n", ";\n"));
quenmir_check(isequal(size(G), [12 15]) && nnz(G) == 75 && isequal(c(1:3), [0; 0; 0]), ...
              'the help example does not give what it says');
disp('PASS test_quenmir_help');
