package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.player.Inventory;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.Item;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.item.Items;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean isKey(ItemStack stack, String key) {
        return !stack.isEmpty() && BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals(key);
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        Player player = event.getEntity();
        if (!(player.level() instanceof ServerLevel) || player.tickCount % 20 != 0) {
            return;
        }
        Inventory inventory = player.getInventory();
        boolean carried = false;
        int raw = 0;
        for (int i = 0; i < inventory.getContainerSize(); i++) {
            ItemStack stack = inventory.getItem(i);
            carried |= isKey(stack, {{ITEM}});
            if (isKey(stack, {{INPUTITEM}})) {
                raw += stack.getCount();
            }
        }
        int quantity = {{QUANTITY}};
        if (!carried || raw < quantity) {
            return;
        }
        ResourceLocation outputKey = ResourceLocation.tryParse({{OUTPUTBLOCK}});
        Item output = outputKey == null ? Items.AIR : @regGet(BuiltInRegistries.ITEM, outputKey);
        if (output == null || output == Items.AIR) {
            return;
        }
        int sets = raw / quantity;
        int toTake = sets * quantity;
        for (int i = 0; i < inventory.getContainerSize() && toTake > 0; i++) {
            ItemStack stack = inventory.getItem(i);
            if (isKey(stack, {{INPUTITEM}})) {
                int taken = Math.min(toTake, stack.getCount());
                stack.shrink(taken);
                toTake -= taken;
            }
        }
        ItemStack result = new ItemStack(output, sets);
        if (!inventory.add(result)) {
            player.drop(result, false);
        }
    }
}
