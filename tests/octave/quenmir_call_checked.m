function [outputs, err] = quenmir_call_checked(args, nout)
% QUENMIR_CALL_CHECKED  Calls quenmir(args{:}) with NOUT outputs and fails
% unless every input, and another variable sharing each input's data, is
% bit for bit unchanged afterwards, whether the call succeeded or not.
% Returns the outputs (cell) and the error caught ([] when none).
shared = args;  % shares the storage of every element with args
before = cellfun(@quenmir_snapshot, args, 'UniformOutput', false);
outputs = cell(1, nout);
err = [];
try
    switch nout
        case 0
            quenmir(args{:});
        otherwise
            [outputs{:}] = quenmir(args{:});
    end
catch caught
    err = caught;
end
for k = 1:numel(args)
    quenmir_check(isequal(quenmir_snapshot(args{k}), before{k}), ...
                  'input %d changed by the call', k - 1);
    quenmir_check(isequal(quenmir_snapshot(shared{k}), before{k}), ...
                  'a variable sharing input %d changed by the call', k - 1);
end
end
