function cases = quenmir_read_reference(file)
% QUENMIR_READ_REFERENCE  Reads the calls and core results that
% write_reference_cases stored as double bit patterns in hex.
fid = fopen(file, 'r');
quenmir_check(fid >= 0, 'cannot open %s', file);
cleanup = onCleanup(@() fclose(fid));
cases = struct('bodies', {}, 'inputs', {}, 'outputs', {});
current = [];
while true
    line = fgetl(fid);
    if ~ischar(line)
        break;
    end
    words = strsplit(strtrim(line), ' ');
    switch words{1}
        case 'case'
            current = struct('bodies', str2double(words{2}), 'inputs', {cell(1, 18)}, 'outputs', struct());
        case 'input'
            position = str2double(words{2});
            current.inputs{position + 1} = decode(words(3:end));
        case 'end'
            cases(end + 1) = current; %#ok<AGROW>
        otherwise
            current.outputs.(words{1}) = decode(words(2:end));
    end
end
end

function values = decode(words)
count = str2double(words{1});
quenmir_check(numel(words) == count + 1, 'record length %d does not match %d values', count, numel(words) - 1);
if count == 0
    values = zeros(0, 1);
else
    values = hex2num(words(2:end), 'double');
    values = values(:);
end
end
